// The program binary itself, unattended, and the log files it keeps.
#include "StartupHarness.h"

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <stdexcept>

#include "MemoryBlock.h"
#include "MessageBoxRecorder.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"
#include "upgradeprompt.h"

using namespace startup;

class TestStartupProgram : public StartupTest {
    Q_OBJECT

private slots:
    // With 35 log files present a start leaves 30: its own and the 29 newest.
    void logRetention() {
        Client client;
        QStringList old;
        for (int i = 0; i < 35; ++i) {
            old << QStringLiteral("2001010000%1.log").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(WriteFile(client.app + QStringLiteral("logs/") + old.last(), "old\r\n"));
        }
        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        run(form);  // stop path B: no parameters, no config
        QVERIFY(form.IsClosed());
        const QStringList left = client.LogFiles();
        QCOMPARE(left.size(), 30);
        QCOMPARE(left.mid(0, 29), old.mid(6));
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d{12}\\.log$")).match(left.last()).hasMatch());
        QVERIFY(!client.LogLines().contains(QStringLiteral("old")));
    }

    // The program binary itself, unattended: a stop path prints its box, and a full run ends
    // when the main control module asks it to stop.
    void programBinary() {
        Client client;
        QVERIFY(QFile::remove(client.program));
        QVERIFY(QFile::copy(
            QDir(qEnvironmentVariable("ROLLCALL_BIN_DIR")).filePath(QStringLiteral("rollcall")),
            client.program));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ROLLCALL_UNATTENDED"), QStringLiteral("1"));
        // The main control stand-in asks the program to stop once it is shown.
        env.insert(QStringLiteral("ROLLCALL_STANDIN_MainA"),
                   QStringLiteral("{\"stopAfterMs\":200}"));
        p.setProcessEnvironment(env);
        p.start(client.program, {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardError())
                    .contains(QStringLiteral("错误信息|error|OK|参数配置文件及配置模块(config.dll)"
                                             "均找不到，程序无法继续运行！")));
        QStringList lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("*** 参数配置文件及配置模块(config.dll)均找不到！"),
                              kEnd}));

        Server server;
        server.rows << Row(QStringLiteral("MainA.dll"), 5);
        QVERIFY(server.Serve(QStringLiteral("MainA.dll"), QStringLiteral("MainA.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("MainA.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        QVERIFY(QDir(client.app + QStringLiteral("logs")).removeRecursively());
        p.start(client.program, {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardError().count('|'), 0);  // no box
        lines = client.LogLines();
        QStringList expected{QStringLiteral("*** 客户端程序启动 ***")};
        expected << kStepLines << QStringLiteral("主控模块关闭")
                 << QStringLiteral("步骤j: 终止应用程序运行...完成.") << kEnd;
        QCOMPARE(lines, expected);

        // The stop arrives while a dialog of the main module runs its own event loop: the
        // dialog is closed first and the module freed after its loop has ended, no crash.
        env.insert(QStringLiteral("ROLLCALL_STANDIN_MainA"),
                   QStringLiteral("{\"stopAfterMs\":200,\"stopFromDialog\":true}"));
        p.setProcessEnvironment(env);
        QVERIFY(QDir(client.app + QStringLiteral("logs")).removeRecursively());
        p.start(client.program, {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(client.LogLines(), expected);

        // SIGTERM while config is open at the first start breaks the start-up off in order.
        QVERIFY(QFile::remove(client.ParamFile()));
        QVERIFY(client.InstallConfig());
        QVERIFY(QDir(client.app + QStringLiteral("logs")).removeRecursively());
        p.start(client.program, {});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!client.LogFiles().isEmpty(), 30000);
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("*** 启动过程被终止信号中断！"), kEnd}));
    }

    // The program binary with the shipped main window module: it reaches step j and stays until
    // it is told to stop (SIGTERM here), then stops in order.
    void programWithMainWindow() {
        Client client;
        const QString bin = qEnvironmentVariable("ROLLCALL_BIN_DIR");
        QVERIFY(QFile::remove(client.program));
        QVERIFY(QFile::copy(QDir(bin).filePath(QStringLiteral("rollcall")), client.program));
        Server server;
        server.rows << Row(QStringLiteral("main.dll"), 5);
        QVERIFY(
            server.ServeBytes(QStringLiteral("main.dll"),
                              ReadFile(QDir(bin).filePath(QStringLiteral("modules/main.dll")))));
        QVERIFY(QFile::copy(QDir(bin).filePath(QStringLiteral("modules/main.dll")),
                            client.Modules() + QStringLiteral("main.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ROLLCALL_UNATTENDED"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(client.program, {});
        QVERIFY(p.waitForStarted());
        // The log is written every 20 s; the first write shows how far the start-up got.
        QTRY_VERIFY_WITH_TIMEOUT(client.LogLines().contains(kStepLines[9]), 60000);
        QVERIFY(p.state() == QProcess::Running);
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("步骤j: 终止应用程序运行...完成."), kEnd}));
    }
};

QTEST_MAIN(TestStartupProgram)
#include "test_startup_program.moc"
