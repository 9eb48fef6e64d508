// How the start-up sequence stops: every stop path with its box and log lines, a module list
// it cannot read and a module file that is not a library. The program's hidden form runs here
// against a real qbnode, and the tests read the log file it leaves.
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

namespace {

// What a stop path needs to fail its own way: rows and files before the server starts, the
// stand-ins' answers, the connection settings, and the parameter file once written.
struct StopPath {
    std::function<void(Client&, Server&)> beforeStart = [](Client&, Server&) {};
    std::function<void()> standIns = [] {};
    QString moduleList = QStringLiteral("rollcall");
    std::function<void(TConnectionSettings&)> settings = [](TConnectionSettings&) {};
    bool writesParams = true;
    std::function<void(Client&)> afterParams = [](Client&) {};
    bool connects = false;         // it reaches the server before it stops
    bool keepsConnection = false;  // the connection is left to the end of the process
};

// A list that lacks one of its columns, as a server of another make could send it; or, with
// `standardFault`, a fetch that fails with a standard library exception.
class ShortListForm : public THiddenForm {
public:
    using THiddenForm::THiddenForm;
    bool standardFault = false;

protected:
    bool FetchModuleList() override {
        if (standardFault)
            throw std::runtime_error("list stream ended early");
        Cds.Close();
        Cds.ClearFields();
        Cds.AddField(QStringLiteral("ModuleFileName"), TFieldType::ftString);
        Cds.AddField(QStringLiteral("ModuleType"), TFieldType::ftInteger);
        Cds.CreateDataSet();
        Cds.AppendRow({QStringLiteral("MainA.dll"), qint64(5)});
        return true;
    }
};

}  // namespace

Q_DECLARE_METATYPE(StopPath)

class TestStartupStops : public StartupTest {
    Q_OBJECT

private slots:
    // Every stop path: its box, its last log lines, Terminating, the order of S, T and D, no
    // reconnect notice, and the closed form. Each row sets up its own way to fail.
    void stopPaths_data() {
        QTest::addColumn<StopPath>("setUp");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("terminating");

        const QString err = QStringLiteral("错误信息");
        const int error = int(MsgIcon::Error);
        const QString badParams = QStringLiteral("错误的参数配置文件格式！");
        const QString badParamsLog = QStringLiteral("*** 错误的参数配置文件格式！");
        auto editParams = [](std::function<void(QJsonObject&)> edit) {
            return [edit](Client& client) {
                QJsonObject o = QJsonDocument::fromJson(ReadFile(client.ParamFile())).object();
                edit(o);
                QVERIFY(WriteFile(client.ParamFile(), QJsonDocument(o).toJson()));
            };
        };
        // The updater is up to date; the login row's file is missing or present.
        auto loginRows = [](bool loginPresent) {
            return [loginPresent](Client& client, Server& server) {
                server.rows << Row(QStringLiteral("updater.dll"), 3)
                            << Row(QStringLiteral("login.dll"), 4);
                QVERIFY(server.Serve(QStringLiteral("updater.dll"), QStringLiteral("updater.dll")));
                QVERIFY(client.InstallLocal(QStringLiteral("updater.dll")));
                if (!loginPresent)
                    return;
                QVERIFY(server.Serve(QStringLiteral("login.dll"), QStringLiteral("login.dll")));
                QVERIFY(client.InstallLocal(QStringLiteral("login.dll")));
            };
        };

        StopPath nothing;
        nothing.writesParams = false;
        QTest::newRow("no parameter file and no editor")
            << nothing << "参数配置文件及配置模块(config.dll)均找不到，程序无法继续运行！" << err
            << error << "*** 参数配置文件及配置模块(config.dll)均找不到！" << true;

        StopPath brokenEditor;
        brokenEditor.writesParams = false;
        brokenEditor.beforeStart = [](Client& client, Server&) {
            QVERIFY(WriteFile(client.Modules() + QStringLiteral("config.dll"), "not a library"));
        };
        QTest::newRow("editor not a library")
            << brokenEditor << "加载参数配置模块时出现错误！" << err << error
            << "*** 加载参数配置模块时出现错误！" << false;

        StopPath notJson;
        notJson.afterParams = [](Client& client) {
            QVERIFY(WriteFile(client.ParamFile(), "{ \"ModuleConfigFile\": "));
        };
        QTest::newRow("parameter file not JSON")
            << notJson << badParams << err << error << badParamsLog << true;

        StopPath noList;
        noList.afterParams =
            editParams([](QJsonObject& o) { o.remove(QStringLiteral("ModuleConfigFile")); });
        QTest::newRow("no ModuleConfigFile")
            << noList << badParams << err << error << badParamsLog << true;

        StopPath blankKey;
        blankKey.afterParams =
            editParams([](QJsonObject& o) { o.insert(QStringLiteral("TransferKey"), "   "); });
        QTest::newRow("blank TransferKey")
            << blankKey << badParams << err << error << badParamsLog << true;

        StopPath noAccountKey;
        noAccountKey.afterParams = [](Client& client) { QVERIFY(QFile::remove(client.KeyFile())); };
        QTest::newRow("account key missing")
            << noAccountKey << badParams << err << error << badParamsLog << true;

        StopPath noServer;
        noServer.settings = [](TConnectionSettings& s) { s.RootNodeAddressingPort = freePort(); };
        QTest::newRow("no server") << noServer << "连接应用服务器失败，请稍后再试！" << err << error
                                   << "*** 连接应用服务器失败！" << true;

        StopPath unknownList;
        unknownList.connects = true;
        unknownList.moduleList = QStringLiteral("nosuchlist");
        QTest::newRow("unknown module list")
            << unknownList << "对不起，从应用服务器读取模块配置文件失败！" << err << error
            << "*** 从应用服务器读取模块配置文件失败！" << true;

        StopPath outdated;
        outdated.connects = true;
        outdated.beforeStart = [](Client&, Server& server) {
            server.rows << Row(QStringLiteral("plain.dll"), 0, QStringLiteral("1.0.0.2"));
            QVERIFY(server.ServeBytes(QStringLiteral("plain.dll"),
                                      MarkerFile(QStringLiteral("1.0.0.2"))));
        };
        QTest::newRow("outdated file, no updater row")
            << outdated << "对不起，升级处理模块文件不存在或自身更新失败！" << err << error
            << "*** 升级模块文件不存在！" << true;

        StopPath noLogin;
        noLogin.connects = true;
        noLogin.beforeStart = loginRows(false);
        QTest::newRow("login module missing")
            << noLogin << "对不起，指定的登录模块丢失，程序无法继续运行！" << err << error
            << "*** 指定的登录模块丢失！" << true;

        StopPath loginCancelled;
        loginCancelled.connects = true;
        loginCancelled.beforeStart = loginRows(true);
        loginCancelled.standIns = [] {
            StandIn::Configure(QStringLiteral("login"), LoginAnswering(false));
        };
        QTest::newRow("login cancelled") << loginCancelled << QString() << QString() << 0
                                         << "*** 用户登录过程被操作者取消！" << true;

        StopPath loginAborts = loginCancelled;
        loginAborts.standIns = [] {
            StandIn::Configure(QStringLiteral("login"), {{"show", "free"}});
        };
        QTest::newRow("login fails to run") << loginAborts << QString() << QString() << 0
                                            << "*** 用户登录过程被操作者取消！" << true;

        StopPath brokenMain;
        brokenMain.connects = true;
        brokenMain.keepsConnection = true;
        brokenMain.beforeStart = [](Client& client, Server& server) {
            server.rows << Row(QStringLiteral("main.dll"), 5, QStringLiteral("0.0.0.0"));
            QVERIFY(
                WriteFile(client.Modules() + QStringLiteral("main.dll"), "this is not a library"));
        };
        QTest::newRow("main module not a library")
            << brokenMain << "加载主界面模块失败，程序无法继续运行！" << err << error
            << "*** 加载主界面模块出现异常！" << true;

        StopPath otherMain = brokenMain;
        otherMain.beforeStart = [](Client& client, Server& server) {
            server.rows << Row(QStringLiteral("main.dll"), 5);
            QVERIFY(server.Serve(QStringLiteral("MainOther.dll"), QStringLiteral("main.dll")));
            QVERIFY(
                client.InstallLocal(QStringLiteral("MainOther.dll"), QStringLiteral("main.dll")));
        };
        QTest::newRow("main module of another build")
            << otherMain << "加载主界面模块失败，程序无法继续运行！" << err << error
            << "*** 加载主界面模块出现异常！" << true;
    }
    void stopPaths() {
        QFETCH(StopPath, setUp);
        QFETCH(QString, box);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(QString, logLine);
        QFETCH(bool, terminating);

        Client client;
        Server server;
        setUp.beforeStart(client, server);
        setUp.standIns();
        QVERIFY2(server.Start(), qPrintable(server.node.LastError()));
        TConnectionSettings s = client.SettingsFor(server.node, setUp.moduleList);
        setUp.settings(s);
        if (setUp.writesParams)
            QVERIFY(client.WriteParams(s));
        setUp.afterParams(client);
        if (QTest::currentTestFailed())
            return;

        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        // At the disconnect the log must already be stopped and Terminating set (S, T, D).
        bool orderOk = true;
        int disconnects = 0;
        connect(&form.UserConn, &TUserConnection::OnDisconnect, &form, [&] {
            ++disconnects;
            orderOk = orderOk && form.Terminating && form.Log == nullptr;
        });
        run(form);
        deliver();

        QVERIFY(form.IsClosed());
        QCOMPARE(form.Terminating, terminating);
        QVERIFY(!form.ProcessForm);
        if (!setUp.keepsConnection)
            QVERIFY(!form.UserConn.Connected());
        QVERIFY(orderOk);
        if (setUp.connects && !setUp.keepsConnection)
            QCOMPARE(disconnects, 1);
        if (box.isEmpty()) {
            QCOMPARE(boxes.count(), 0);
        } else {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, box);
            QCOMPARE(boxes.last().caption, caption);
            QCOMPARE(int(boxes.last().icon), icon);
            QCOMPARE(boxes.last().buttons, MsgButtons::OK);
        }
        const QStringList lines = client.LogLines();
        QVERIFY(client.stampsOk);
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.first(), QStringLiteral("*** 客户端程序启动 ***"));
        // A parameter file fault names its reason in the line.
        QVERIFY2(lines.at(lines.size() - 2).startsWith(logLine),
                 qPrintable(lines.at(lines.size() - 2)));
        QCOMPARE(lines.last(), kEnd);
        if (setUp.connects)
            QVERIFY(lines.contains(kStepLines[2]));
    }

    // A module list without one of its columns, or any other fault the sequence has no stop of
    // its own for, ends through a stop, never without a window; the log names the exception's
    // class in readable form.
    void listMissingColumn_data() {
        QTest::addColumn<bool>("standardFault");
        QTest::addColumn<QString>("boxPart");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("column missing") << false << "ModuleVersion"
                                        << "*** 启动过程出现异常: [EDatabaseError]-";
        QTest::newRow("standard exception")
            << true << "list stream ended early"
            << "*** 启动过程出现异常: [std::runtime_error]-list stream ended early";
    }

    void listMissingColumn() {
        QFETCH(bool, standardFault);
        QFETCH(QString, boxPart);
        QFETCH(QString, logLine);
        Client client;
        Server server;
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        MessageBoxRecorder boxes;
        ShortListForm form(client.program);
        form.standardFault = standardFault;
        run(form);
        deliver();
        QVERIFY(form.IsClosed());
        QVERIFY(form.Terminating);
        QVERIFY(!form.ProcessForm);
        QVERIFY(!form.UserConn.Connected());
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.contains(boxPart));
        const QStringList lines = client.LogLines();
        QVERIFY2(lines.at(lines.size() - 2).startsWith(logLine),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.last(), kEnd);
    }

    // A module file that is not a library: Mount answers False and leaves nothing loaded.
    void mountNotALibrary() {
        Client client;
        const QString file = client.Modules() + QStringLiteral("bogus.dll");
        QVERIFY(WriteFile(file, "MZ this is text"));
        TQBClientModule module;
        module.ModuleFile = file;
        QVERIFY(!module.Mount(qApp, nullptr));
        QVERIFY(!module.Mounted());
        QVERIFY(!module.LastError().isEmpty());
        QCOMPARE(module.FormCreate(), -1);
    }
};

QTEST_MAIN(TestStartupStops)
#include "test_startup_stops.moc"
