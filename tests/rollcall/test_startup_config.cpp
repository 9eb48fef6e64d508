// The parameter editor during the start-up: the first start with no parameter file, its
// defaults, and a server that cannot be reached, with the editor shown after each attempt.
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

class TestStartupConfig : public StartupTest {
    Q_OBJECT

private slots:
    // First start: config shows once with the parameter file's path; cancelling ends the program
    // without a box.
    void firstStartCancelled() {
        Client client;
        QVERIFY(client.InstallConfig());
        MessageBoxRecorder boxes;
        ConfigClicker clicker(QStringLiteral("btnCancel"));
        THiddenForm form(client.program);
        run(form);
        QVERIFY(form.IsClosed());
        QCOMPARE(clicker.clicks, 1);
        QCOMPARE(boxes.count(), 0);
        QVERIFY(form.Terminating);
        QVERIFY(!QFileInfo::exists(client.ParamFile()));
        const QStringList lines = client.LogLines();
        QCOMPARE(lines, (QStringList{QStringLiteral("*** 客户端程序启动 ***"), kStepLines[0],
                                     QStringLiteral("*** 操作者取消了参数配置操作。"), kEnd}));
    }

    // First start: the operator fills in config, which writes the parameter file and the key
    // beside the program; the sequence goes on with them to the end.
    void firstStartSaved() {
        Client client;
        Server server;
        QVERIFY(client.InstallConfig());
        QVERIFY(server.Start());
        ConfigClicker clicker(QStringLiteral("btnSave"));
        clicker.fill = [&](QWidget* top) { fillConfig(top, server.node); };
        THiddenForm form(client.program);
        run(form);
        QCOMPARE(clicker.clicks, 1);
        QVERIFY(!form.IsClosed());
        QVERIFY(QFileInfo::exists(client.ParamFile()));
        QCOMPARE(QFileInfo(client.KeyFile()).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QVERIFY(!ReadFile(client.ParamFile()).contains(server.node.Password().toUtf8()));
        stop(form);
        QVERIFY(client.LogLines().contains(kStepLines[9]));
    }

    // The parameter editor on a first start: the node ids and ports show their defaults; the
    // transfer key, the server's address and the account have none.
    void configFirstShow_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("module list") << "edtModuleConfigFile"
                                     << "";
        QTest::newRow("transfer key") << "edtTransferKey"
                                      << "";
        QTest::newRow("root node id") << "edtRootNodeId"
                                      << "china";
        QTest::newRow("server address") << "edtRootNodeAddress"
                                        << "";
        QTest::newRow("addressing port") << "edtRootNodeAddressingPort"
                                         << "5880";
        QTest::newRow("user node id") << "edtUserNodeId"
                                      << "china";
        QTest::newRow("user node address") << "edtUserNodeAddress"
                                           << "";
        QTest::newRow("message port") << "edtUserNodeMsgPort"
                                      << "5882";
        QTest::newRow("task port") << "edtUserNodeTaskPort"
                                   << "5881";
        QTest::newRow("user id") << "edtUserId"
                                 << "";
        QTest::newRow("password") << "edtUserPassword"
                                  << "";
    }

    void configFirstShow() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        Client client;
        QVERIFY(client.InstallConfig());
        TQBClientModule config;
        config.ModuleFile = client.Modules() + QStringLiteral("config.dll");
        QVERIFY2(config.Mount(qApp, QGuiApplication::primaryScreen()),
                 qPrintable(config.LastError()));
        config.InParcel()->PutStringGoods(QStringLiteral("ConfigFileName"), client.ParamFile());
        const int id = config.FormCreate();
        QVERIFY(id >= 0);
        QVERIFY(config.FormShow(id));
        QString shown = QStringLiteral("<no field>");
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            // A copy of its own: a text the module set from a literal lives in the module's code.
            if (auto* edit = top->findChild<QLineEdit*>(field))
                shown = QString(edit->text().constData(), edit->text().size());
            else if (auto* spin = top->findChild<QSpinBox*>(field))
                shown = QString::number(spin->value());
        }
        QVERIFY(config.FormFree(id));
        config.Dismount();
        QCOMPARE(shown, text);
    }

    // A server that never answers: five attempts with config after each, then stop path F.
    void serverNeverAnswers() {
        Client client;
        Server server;
        QVERIFY(client.InstallConfig());
        QVERIFY(server.Start());
        TConnectionSettings s = client.SettingsFor(server.node);
        s.RootNodeAddressingPort = freePort();
        QVERIFY(client.WriteParams(s));
        MessageBoxRecorder boxes;
        ConfigClicker clicker(QStringLiteral("btnCancel"));
        THiddenForm form(client.program);
        run(form);
        QVERIFY(form.IsClosed());
        QCOMPARE(clicker.clicks, 5);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("连接应用服务器失败，请稍后再试！"));
        const QStringList lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("*** 连接应用服务器失败！"), kEnd}));
        QVERIFY(!lines.contains(kStepLines[2]));
    }

    // The parameter file deleted while config is open after a failed attempt: the next attempt
    // reads an empty object and takes stop path E.
    void paramFileDeletedWhileConfigOpen() {
        Client client;
        Server server;
        QVERIFY(client.InstallConfig());
        QVERIFY(server.Start());
        TConnectionSettings s = client.SettingsFor(server.node);
        s.RootNodeAddressingPort = freePort();
        QVERIFY(client.WriteParams(s));
        MessageBoxRecorder boxes;
        ConfigClicker clicker(QStringLiteral("btnCancel"));
        clicker.fill = [&](QWidget*) { QFile::remove(client.ParamFile()); };
        THiddenForm form(client.program);
        run(form);
        QVERIFY(form.IsClosed());
        QCOMPARE(clicker.clicks, 1);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("错误的参数配置文件格式！"));
        const QStringList lines = client.LogLines();
        QCOMPARE(
            lines.mid(lines.size() - 2),
            (QStringList{
                QStringLiteral("*** 错误的参数配置文件格式！原因: \"ModuleConfigFile\" is missing"),
                kEnd}));
    }
};

QTEST_MAIN(TestStartupConfig)
#include "test_startup_config.moc"
