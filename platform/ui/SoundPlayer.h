#pragma once
#include <QString>
#include <QStringList>

#include "RcuiExport.h"

// Plays a wave file. The default player uses Qt Multimedia (QSoundEffect) and returns at once;
// a machine without an audio device plays nothing and that is not an error. Tests install a
// recording player to see which sounds were asked for.
class RCUI_API SoundPlayer {
public:
    virtual ~SoundPlayer();
    // False when the file does not exist; the sound itself is played asynchronously.
    virtual bool play(const QString& waveFile) = 0;

    // The installed player, or the Qt Multimedia one.
    static SoundPlayer& current();
    // Installs a player (not owned); nullptr puts the Qt Multimedia one back.
    static void install(SoundPlayer* player);
};

RCUI_API bool PlaySoundFile(const QString& waveFile);

// For tests: installs itself while it lives and records every file it is asked to play.
class RCUI_API RecordingSoundPlayer : public SoundPlayer {
public:
    RecordingSoundPlayer();
    ~RecordingSoundPlayer() override;
    bool play(const QString& waveFile) override;

    QStringList played;
    bool answer = true;  // what play() answers

private:
    SoundPlayer* previous_ = nullptr;
};
