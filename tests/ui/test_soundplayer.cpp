// The sound seam: a recording player sees what was asked for; the Qt Multimedia player plays
// a real wave file and shrugs off a machine without an audio device.
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "SoundPlayer.h"

namespace {
// A short mono 16-bit PCM wave file of silence.
QByteArray waveFile(int samples) {
    QByteArray data(samples * 2, '\0');
    QByteArray out;
    auto u32 = [&out](quint32 v) {
        out.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4);
    };
    auto u16 = [&out](quint16 v) {
        out.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2);
    };
    out += "RIFF";
    u32(36 + data.size());
    out += "WAVEfmt ";
    u32(16);
    u16(1);      // PCM
    u16(1);      // mono
    u32(8000);   // sample rate
    u32(16000);  // byte rate
    u16(2);      // block align
    u16(16);     // bits per sample
    out += "data";
    u32(data.size());
    return out + data;
}
}  // namespace

class TestSoundPlayer : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void recordingPlayerSeesTheRequest() {
        {
            RecordingSoundPlayer sounds;
            QVERIFY(PlaySoundFile("/opt/rollcall/qdcg.wav"));
            QCOMPARE(sounds.played, QStringList({"/opt/rollcall/qdcg.wav"}));
            QCOMPARE(&SoundPlayer::current(), &sounds);
        }
        QVERIFY(dynamic_cast<RecordingSoundPlayer*>(&SoundPlayer::current()) == nullptr);
    }

    void realPlayer() {
        const QString path = dir_.filePath("qdcg.wav");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(waveFile(800));
        f.close();
        QVERIFY(PlaySoundFile(path));
        QVERIFY(PlaySoundFile(path));  // again while the first may still play
        QTest::qWait(200);
        QVERIFY(!PlaySoundFile(dir_.filePath("missing.wav")));
    }
};

QTEST_MAIN(TestSoundPlayer)
#include "test_soundplayer.moc"
