// The running program's system messages (log, stop, dismount, restart) and the reconnect
// notice while the server is gone.
#include "StartupHarness.h"

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <stdexcept>

#include "MemoryBlock.h"
#include "MessageBoxRecorder.h"
#include "QbRoutines.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"
#include "upgradeprompt.h"

using namespace startup;

class TestStartupMessages : public StartupTest {
    Q_OBJECT

private slots:
    // The system messages once the program runs.
    void messages() {
        Client client;
        Server server;
        // A resident module whose file is nowhere: it stays in the list unmounted.
        server.rows << Row(QStringLiteral("ghost.dll"), 7, QStringLiteral("0.0.0.0"));
        QVERIFY(WriteFile(client.Modules() + QStringLiteral("ghost.dll"), "not a library"));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        THiddenForm form(client.program);
        run(form);
        QVERIFY(!form.IsClosed());
        QCOMPARE(form.ResidentModules.size(), 1);
        QVERIFY(!form.ResidentModules.first()->Mounted());
        const quint32 own = form.ApplicationHandle;
        const quint32 other = own + 1;

        // Log messages: forged, freed, empty and foreign ones are dropped; the program runs on.
        int notABlock = 42;
        void* foreign = Str2Mem(QStringLiteral("别的程序"));
        void* good = Str2Mem(QStringLiteral("来自模块的消息"));
        // Freed last, so that no later block takes its address before the message arrives.
        void* freed = Str2Mem(QStringLiteral("已释放"));
        QVERIFY(FreeMemory(freed));
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_LogMsg"), own,
                                    reinterpret_cast<quintptr>(&notABlock));
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_LogMsg"), own,
                                    reinterpret_cast<quintptr>(freed));
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_LogMsg"), own, 0);
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_LogMsg"), other,
                                    reinterpret_cast<quintptr>(foreign));
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_LogMsg"), own,
                                    reinterpret_cast<quintptr>(good));
        // Stop messages for another client and an unknown name are ignored.
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_Shutdown"), other, 0);
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_KeyOut"), other, 0);
        TQBWinMessages::PostMessage(QStringLiteral("qbclient_shutdown"), own, 0);
        deliver();
        QVERIFY(!form.IsClosed());
        QVERIFY(!IsLiveMemory(good));    // the receiver freed it
        QVERIFY(IsLiveMemory(foreign));  // not ours: left alone
        QVERIFY(FreeMemory(foreign));

        // Dismount: a path that matches nothing is ignored; the unmounted resident is removed.
        TQBWinMessages::PostMessage(
            QStringLiteral("QBClient_Dismount"), own,
            reinterpret_cast<quintptr>(Str2Mem(client.Modules() + QStringLiteral("GHOST.dll"))));
        deliver();
        QCOMPARE(form.ResidentModules.size(), 1);
        TQBWinMessages::PostMessage(
            QStringLiteral("QBClient_Dismount"), own,
            reinterpret_cast<quintptr>(Str2Mem(client.Modules() + QStringLiteral("ghost.dll"))));
        deliver();
        QCOMPARE(form.ResidentModules.size(), 0);

        TQBWinMessages::PostMessage(QStringLiteral("QBClient_KeyOut"), own, 0);
        QTRY_VERIFY(form.IsClosed());
        QVERIFY(form.Terminating);
        // After the stop a module's entry is dropped and its block freed all the same.
        void* late = Str2Mem(QStringLiteral("太晚了"));
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_LogMsg"), own,
                                    reinterpret_cast<quintptr>(late));
        deliver();
        QVERIFY(!IsLiveMemory(late));

        const QStringList lines = client.LogLines();
        QCOMPARE(lines.count(QStringLiteral("来自模块的消息")), 1);
        // A resident module that does not mount is not logged: only an exception would be.
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("加载驻留模块")));
        for (const QString& dropped :
             {QStringLiteral("已释放"), QStringLiteral("别的程序"), QStringLiteral("太晚了")})
            QVERIFY(!lines.contains(dropped));
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("步骤j: 终止应用程序运行...完成."), kEnd}));
    }

    // "QBClient_Restart": the program restarts from a fresh copy of its own file (an older copy
    // is replaced); when no copy can be made the client runs on unchanged.
    void restartMessage_data() {
        QTest::addColumn<QString>("before");  // what lies at the copy's place beforehand
        QTest::newRow("no older copy") << "";
        QTest::newRow("older copy replaced") << "file";
        QTest::newRow("copy cannot be made") << "folder";
    }

    void restartMessage() {
        QFETCH(QString, before);
        Client client;
        Server server;
        const QByteArray program =
            "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/restarted.txt\"\n";
        QVERIFY(WriteFile(client.program, program));
        const QString copy = GetWinTempDir() + QStringLiteral("rollcall");
        if (before == QLatin1String("file"))
            QVERIFY(WriteFile(copy, "#!/bin/sh\necho stale > \"$(dirname \"$0\")/stale.txt\"\n"));
        if (before == QLatin1String("folder"))
            QVERIFY(WriteFile(copy + QStringLiteral("/in-the-way"), "x"));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        THiddenForm form(client.program);
        form.Upgrade.TerminateApplication = false;
        run(form);
        QVERIFY(!form.IsClosed());
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_Restart"), form.ApplicationHandle + 1,
                                    0);
        deliver();
        QVERIFY(!form.IsClosed());
        TQBWinMessages::PostMessage(QStringLiteral("QBClient_Restart"), form.ApplicationHandle, 0);
        if (before == QLatin1String("folder")) {
            deliver();
            QVERIFY(!form.IsClosed());
            QVERIFY(!form.Terminating);
            QVERIFY(form.UserConn.Connected());
            QVERIFY(QDir(copy).removeRecursively());
            stop(form);
            const QStringList lines = client.LogLines();
            QCOMPARE(lines.count(QStringLiteral("步骤j: 终止应用程序运行...完成.")), 1);
            QCOMPARE(lines.mid(lines.size() - 2),
                     (QStringList{QStringLiteral("步骤j: 终止应用程序运行...完成."), kEnd}));
            return;
        }
        QTRY_VERIFY(form.IsClosed());
        deliver();
        QVERIFY(form.Terminating);
        QVERIFY(!form.UserConn.Connected());
        QVERIFY(!form.ProcessForm);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(client.app + QStringLiteral("restarted.txt")),
                                 30000);
        QCOMPARE(ReadFile(client.program), program);
        QVERIFY(!QFileInfo::exists(client.app + QStringLiteral("stale.txt")));
        const QStringList lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("步骤j: 终止应用程序运行...完成."), kEnd}));
    }

    // The reconnect notice: one while the server is gone, none once it is back, none on a stop.
    void reconnectNotice() {
        Client client;
        Server server;
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        THiddenForm form(client.program);
        run(form);
        QVERIFY(form.UserConn.Connected());
        QVERIFY(!form.ProcessForm);

        server.node.Kill();
        QTRY_VERIFY_WITH_TIMEOUT(form.ProcessForm, 30000);
        QVERIFY(form.rcnctr1.Monitoring());
        auto notices = [] {
            int n = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("ProcessForm"))
                    ++n;
            return n;
        };
        QCOMPARE(notices(), 1);
        QWidget* notice = form.ProcessForm;
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->size(), QSize(300, 30));
        QVERIFY(notice->windowFlags() & Qt::WindowStaysOnTopHint);
        // A light grey panel in a 1-pixel black frame, in 宋体 10.
        auto* panel = notice->findChild<QLabel*>(QStringLiteral("Panel1"));
        QCOMPARE(panel->text(), QStringLiteral("电脑网络已断开，请检查网络！正在重连......"));
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(224, 229, 233));
        QCOMPARE(notice->palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(panel->geometry(), QRect(1, 1, 298, 28));
        QCOMPARE(panel->font().family(), QStringLiteral("宋体"));
        QCOMPARE(panel->font().pointSize(), 10);
        // A second loss report while the first notice shows adds none.
        form.UserConnDisconnect(&form.UserConn);
        QCOMPARE(notices(), 1);

        QVERIFY(server.node.Start());
        QTRY_VERIFY_WITH_TIMEOUT(!form.ProcessForm, 30000);
        QVERIFY(form.UserConn.Connected());
        QVERIFY(!form.rcnctr1.Monitoring());
        QCOMPARE(notices(), 0);

        stop(form);
        form.UserConn.Disconnect();
        deliver();
        QVERIFY(!form.ProcessForm);
        QCOMPARE(notices(), 0);
    }
};

QTEST_MAIN(TestStartupMessages)
#include "test_startup_messages.moc"
