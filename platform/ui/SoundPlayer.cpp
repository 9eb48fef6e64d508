/*
 * Routes every PlaySoundFile call to one player: the one installed last, or a built-in player that
 * keeps a single QSoundEffect and plays files through it. RecordingSoundPlayer installs itself
 * when made and puts the player before it back when destroyed, so recorders must be destroyed in
 * the reverse order of their creation.
 */
#include "SoundPlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace {

class EffectPlayer : public SoundPlayer {
public:
    bool play(const QString& waveFile) override {
        if (!QFileInfo(waveFile).isFile())
            return false;
        // The effect belongs to the application, so it goes before the application does.
        if (!effect_)
            effect_ = new QSoundEffect(QCoreApplication::instance());
        const QUrl source = QUrl::fromLocalFile(QFileInfo(waveFile).absoluteFilePath());
        // Setting the source only when it differs lets repeated plays of the same file reuse the
        // loaded sound.
        if (effect_->source() != source)
            effect_->setSource(source);
        effect_->play();  // waits for the file to load; without a device nothing is heard
        return true;
    }

private:
    // QPointer turns null when the application deletes the effect with its other children, so a
    // play after that makes a new one.
    QPointer<QSoundEffect> effect_;
};

SoundPlayer* installed = nullptr;

}  // namespace

SoundPlayer::~SoundPlayer() = default;

SoundPlayer& SoundPlayer::current() {
    static EffectPlayer effectPlayer;
    return installed ? *installed : effectPlayer;
}

void SoundPlayer::install(SoundPlayer* player) {
    installed = player;
}

bool PlaySoundFile(const QString& waveFile) {
    return SoundPlayer::current().play(waveFile);
}

RecordingSoundPlayer::RecordingSoundPlayer() : previous_(installed) {
    install(this);
}

RecordingSoundPlayer::~RecordingSoundPlayer() {
    install(previous_);
}

bool RecordingSoundPlayer::play(const QString& waveFile) {
    played.append(waveFile);
    return answer;
}
