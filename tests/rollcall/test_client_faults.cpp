// What the program does when its surroundings are hostile or broken: files planted in the
// temporary folder, a restart script that cannot be written, a log folder that cannot be made,
// a key file others may read, and the stop signals of a closing terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QtTest>

#include "MessageBoxRecorder.h"
#include "QbRoutines.h"
#include "StartupHarness.h"
#include "TQBWinMessages.h"
#include "main.h"

using namespace startup;

namespace {

const QString kStopped = QStringLiteral("步骤j: 终止应用程序运行...完成.");

int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode) : -1;
}

// What the calling code writes to stderr while it runs.
class StderrCapture {
public:
    explicit StderrCapture(const QString& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd =
            ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    QString Text() {
        restore();
        return QString::fromUtf8(ReadFile(file_));
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    QString file_;
    int saved_ = -1;
};

}  // namespace

class TestClientFaults : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;

private slots:
    void initTestCase() {
        // A temporary folder of this test alone, where it can plant what another user would.
        QVERIFY(tmp_.isValid());
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        QCOMPARE(QDir::tempPath(), tmp_.path());
    }

    // The program's temporary files live in a folder of the user's own; a folder or link that
    // takes its name is not used, and a file planted in it is replaced, never written through.
    void privateTemporaryFolder_data() {
        QTest::addColumn<QString>("planted");
        QTest::newRow("nothing") << "";
        QTest::newRow("open folder with a script") << "open folder";
        QTest::newRow("link to another folder") << "link";
        QTest::newRow("link at the script's name") << "script link";
    }
    void privateTemporaryFolder() {
        QFETCH(QString, planted);
        const QString own = tmp_.filePath(QStringLiteral("rollcall-%1").arg(::geteuid()));
        QDir(own).removeRecursively();
        QFile::remove(own);
        const QString elsewhere = tmp_.filePath(QStringLiteral("elsewhere"));
        QDir(elsewhere).removeRecursively();
        QVERIFY(QDir().mkpath(elsewhere));
        const QByteArray plantedScript = "#!/bin/sh\necho planted\n";
        const QString victim = tmp_.filePath(QStringLiteral("victim"));
        QVERIFY(WriteFile(victim, "untouched"));

        if (planted == QLatin1String("open folder")) {
            QVERIFY(QDir().mkpath(own));
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
            QVERIFY(WriteFile(own + QStringLiteral("/qbapp_restart.sh"), plantedScript));
            QVERIFY(
                ::chmod(QFile::encodeName(own + QStringLiteral("/qbapp_restart.sh")).constData(),
                        0666) == 0);
            // As root the folder can belong to another user, as it would on a shared machine.
            if (::geteuid() == 0)
                QVERIFY(::chown(QFile::encodeName(own).constData(), 4242, 4242) == 0);
        }
        if (planted == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, own));
        if (planted == QLatin1String("script link")) {
            QVERIFY(GetWinTempDir() == own + QLatin1Char('/'));
            QVERIFY(QFile::link(victim, own + QStringLiteral("/qbapp_restart.sh")));
        }

        const QString folder = GetWinTempDir();
        QVERIFY(folder.endsWith(QLatin1Char('/')));
        QCOMPARE(modeOf(folder.chopped(1)), int(0700 | S_IFDIR));
        QCOMPARE(GetWinTempDir(), folder);  // the same folder for the whole run
        if (planted == QLatin1String("open folder") || planted == QLatin1String("link"))
            QVERIFY2(folder != own + QLatin1Char('/'), qPrintable(folder));
        else
            QCOMPARE(folder, own + QLatin1Char('/'));

        QVERIFY(WriteFile(tmp_.filePath(QStringLiteral("update")), "new program"));
        TQBUpgrade upgrade;
        upgrade.ProgramFile = tmp_.filePath(QStringLiteral("program"));
        upgrade.TerminateApplication = false;
        QVERIFY2(upgrade.PrepareRestart(tmp_.filePath(QStringLiteral("update"))),
                 qPrintable(upgrade.LastError()));
        QCOMPARE(upgrade.RestartScript(), folder + QStringLiteral("qbapp_restart.sh"));
        QCOMPARE(modeOf(upgrade.RestartScript()), int(0700 | S_IFREG));
        QVERIFY(ReadFile(upgrade.RestartScript()).contains("Replaces the program"));
        QCOMPARE(ReadFile(victim), QByteArray("untouched"));
        QVERIFY(ReadFile(elsewhere + QStringLiteral("/qbapp_restart.sh")).isEmpty());
        if (planted == QLatin1String("open folder"))
            QCOMPARE(ReadFile(own + QStringLiteral("/qbapp_restart.sh")), plantedScript);
        QFile::remove(upgrade.RestartScript());
    }

    // "QBClient_Restart" when the restart script cannot be written: a box and a log line, and
    // the client runs on, connected, with its main module; no copy is left behind.
    void restartScriptCannotBeWritten() {
        Client client;
        Server server;
        QVERIFY(WriteFile(client.program,
                          "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/restarted.txt\"\n"));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        const QString script = GetWinTempDir() + QStringLiteral("qbapp_restart.sh");
        QFile::remove(script);
        QVERIFY(WriteFile(script + QStringLiteral("/in-the-way"), "x"));

        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        form.Upgrade.TerminateApplication = false;
        run(form);
        QVERIFY(!form.IsClosed());
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_Restart"), form.ApplicationHandle, 0);
        deliver();
        QVERIFY(!form.IsClosed());
        QVERIFY(!form.Terminating);
        QVERIFY(form.UserConn.Connected());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("写入重新启动脚本失败，程序将继续运行！"));
        QCOMPARE(boxes.last().caption, QStringLiteral("错误信息"));
        QCOMPARE(boxes.last().icon, MsgIcon::Error);
        QVERIFY(!QFileInfo::exists(GetWinTempDir() + QStringLiteral("rollcall")));
        QVERIFY(QDir(script).removeRecursively());
        stop(form);
        QVERIFY(!QFileInfo::exists(client.app + QStringLiteral("restarted.txt")));
        const QStringList lines = client.LogLines();
        const QStringList failure = lines.filter(QStringLiteral("*** 写入重新启动脚本失败: "));
        QCOMPARE(failure.size(), 1);
        QVERIFY2(failure.first().contains(script), qPrintable(failure.first()));
        QCOMPARE(lines.count(kStopped), 1);
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{kStopped, kEnd}));
    }

    // A log folder that cannot be made: the program runs on without a log and says why on
    // stderr; no box.
    void noLogFolder() {
        Client client;
        Server server;
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        QVERIFY(WriteFile(client.app + QStringLiteral("logs"), "a file, not a folder"));
        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        StderrCapture capture(tmp_.filePath(QStringLiteral("stderr.txt")));
        run(form);
        const QString err = capture.Text();
        QVERIFY(!form.IsClosed());
        QVERIFY(form.UserConn.Connected());
        QVERIFY(!form.Log);
        QCOMPARE(boxes.count(), 0);
        QVERIFY2(err.contains(QStringLiteral("running without a log")) &&
                     err.contains(QStringLiteral("logs/")),
                 qPrintable(err));
        stop(form);
        QVERIFY(form.Terminating);
        QVERIFY(QFileInfo(client.app + QStringLiteral("logs")).isFile());
    }

    // A key file that others may read: stop path E, with the reason in the log line.
    void keyFileReadableByOthers() {
        Client client;
        Server server;
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        QVERIFY(::chmod(QFile::encodeName(client.KeyFile()).constData(), 0644) == 0);
        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        run(form);
        deliver();
        QVERIFY(form.IsClosed());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("错误的参数配置文件格式！"));
        const QStringList lines = client.LogLines();
        QCOMPARE(lines.last(), kEnd);
        const QString line = lines.at(lines.size() - 2);
        QVERIFY2(line.startsWith(QStringLiteral("*** 错误的参数配置文件格式！")) &&
                     line.contains(client.KeyFile()) &&
                     line.contains(QStringLiteral("may be read by others")),
                 qPrintable(line));
        QVERIFY(!line.contains(server.node.TransferKey()));
    }

    // The stop signals of a closing terminal or desktop session, like SIGTERM: the program
    // stops in order, its log complete and its global block removed.
    void stopSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void stopSignals() {
        QFETCH(int, signal);
        Client client;
        QVERIFY(QFile::remove(client.program));
        QVERIFY(QFile::copy(
            QDir(qEnvironmentVariable("ROLLCALL_BIN_DIR")).filePath(QStringLiteral("rollcall")),
            client.program));
        QVERIFY(client.InstallConfig());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ROLLCALL_UNATTENDED"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(client.program, {});
        QVERIFY(p.waitForStarted());
        const QString block = QStringLiteral("/dev/shm") +
                              QStringLiteral("/GlobalMemoryVariantOf%1").arg(p.processId());
        // config is open: the start-up waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(!client.LogFiles().isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(block), 30000);
        QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("*** 启动过程被终止信号中断！"), kEnd}));
        QVERIFY(!QFileInfo::exists(block));
    }
};

QTEST_MAIN(TestClientFaults)
#include "test_client_faults.moc"
