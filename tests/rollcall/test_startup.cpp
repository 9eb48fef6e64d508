// The start-up sequence, its stop paths, the module list, the self-update, the system messages
// and the reconnect notice: the program's hidden form runs here against a real qbnode and real
// module libraries, and the tests read the log file it leaves.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTcpServer>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "MemoryBlock.h"
#include "MessageBoxRecorder.h"
#include "QbRoutines.h"
#include "StartupHarness.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"
#include "UGlobalVar.h"
#include "main.h"
#include "upgradeprompt.h"

using namespace startup;

namespace {

const QString kEnd = QStringLiteral("*** 客户端程序终止 ***");

const QStringList kStepLines = {
    QStringLiteral("步骤a: 启动初始化处理...完成."),
    QStringLiteral("步骤b: 读取网络配置参数...完成."),
    QStringLiteral("步骤c: 连接应用服务器...完成."),
    QStringLiteral("步骤d: 下载更新应用程序模块...完成."),
    QStringLiteral("步骤e: 应用操作员登录认证...完成."),
    QStringLiteral("步骤f: 注册及监听系统消息...完成."),
    QStringLiteral("步骤g: 注册COM模块...完成."),
    QStringLiteral("步骤h: 执行即时加载模块任务...完成."),
    QStringLiteral("步骤i: 加载常驻内存模块...完成."),
    QStringLiteral("步骤j: 加载并显示主控模块...完成."),
};

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Clicks the named button of the parameter editor each time it shows; counts the clicks.
struct ConfigClicker {
    QTimer timer;
    int clicks = 0;
    std::function<void(QWidget*)> fill;
    explicit ConfigClicker(const QString& button) {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, button] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* b = top->findChild<QPushButton*>(button);
                if (!b || !top->isVisible())
                    continue;
                if (fill)
                    fill(top);
                ++clicks;
                b->click();
                return;
            }
        });
        timer.start();
    }
};

// Types the settings of the server into the parameter editor.
void fillConfig(QWidget* top, const QbnodeFixture& node) {
    auto set = [top](const char* name, const QString& text) {
        if (auto* e = top->findChild<QLineEdit*>(QLatin1String(name)))
            e->setText(text);
    };
    set("edtModuleConfigFile", QStringLiteral("rollcall"));
    set("edtTransferKey", node.TransferKey());
    set("edtRootNodeAddress", node.Address());
    set("edtUserId", node.UserId());
    set("edtUserPassword", node.Password());
    top->findChild<QSpinBox*>(QStringLiteral("edtRootNodeAddressingPort"))->setValue(node.Port());
}

void clearFixtureProperties() {
    for (const QByteArray& name : qApp->dynamicPropertyNames())
        if (name.startsWith("fx."))
            qApp->setProperty(name.constData(), QVariant());
}

// Delivers what is queued (disconnects, messages) without waiting for anything.
void deliver() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Runs the sequence to its end in the calling test.
void run(THiddenForm& form) {
    form.SysTimer->stop();
    form.SysTimerTimer();
}

void stop(THiddenForm& form) {
    TQBWinMessages::PostMessage(QStringLiteral("QBClient_Shutdown"), form.ApplicationHandle, 0);
    QTRY_VERIFY(form.IsClosed());
}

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

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        // The restart script and the downloaded program go to the temporary folder.
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
        OpenGlobalVar(ApplicationHandleOf(qApp));
        QVERIFY(QFileInfo::exists(QDir(FixtureDir()).filePath(QStringLiteral("updater.dll"))));
    }
    void cleanupTestCase() {
        CloseGlobalVar();
        UnlinkGlobalVar(ApplicationHandleOf(qApp));
    }
    void init() { clearFixtureProperties(); }

    // Every stop path: its box, its last log lines, Terminating, the order of S, T and D, no
    // reconnect notice, and the closed form.
    void stopPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("terminating");

        const QString err = QStringLiteral("错误信息");
        const int error = int(MsgIcon::Error);
        QTest::newRow("B no parameters, no config")
            << "B"
            << "参数配置文件及配置模块(config.dll)均找不到，程序无法继续运行！" << err << error
            << "*** 参数配置文件及配置模块(config.dll)均找不到！" << true;
        QTest::newRow("C config not a library") << "C"
                                                << "加载参数配置模块时出现错误！" << err << error
                                                << "*** 加载参数配置模块时出现错误！" << false;
        QTest::newRow("E not JSON")
            << "E-json"
            << "错误的参数配置文件格式！" << err << error << "*** 错误的参数配置文件格式！" << true;
        QTest::newRow("E no ModuleConfigFile")
            << "E-key"
            << "错误的参数配置文件格式！" << err << error << "*** 错误的参数配置文件格式！" << true;
        QTest::newRow("E blank TransferKey")
            << "E-transfer"
            << "错误的参数配置文件格式！" << err << error << "*** 错误的参数配置文件格式！" << true;
        QTest::newRow("E account key missing")
            << "E-account"
            << "错误的参数配置文件格式！" << err << error << "*** 错误的参数配置文件格式！" << true;
        QTest::newRow("F no server") << "F"
                                     << "连接应用服务器失败，请稍后再试！" << err << error
                                     << "*** 连接应用服务器失败！" << true;
        QTest::newRow("G unknown module list")
            << "G"
            << "对不起，从应用服务器读取模块配置文件失败！" << err << error
            << "*** 从应用服务器读取模块配置文件失败！" << true;
        QTest::newRow("H outdated, no updater row")
            << "H"
            << "对不起，升级处理模块文件不存在或自身更新失败！" << err << error
            << "*** 升级模块文件不存在！" << true;
        QTest::newRow("I login module missing")
            << "I"
            << "对不起，指定的登录模块丢失，程序无法继续运行！" << err << error
            << "*** 指定的登录模块丢失！" << true;
        QTest::newRow("J login cancelled")
            << "J" << QString() << QString() << 0 << "*** 用户登录过程被操作者取消！" << true;
        QTest::newRow("J login fails to run")
            << "J-abort" << QString() << QString() << 0 << "*** 用户登录过程被操作者取消！" << true;
        QTest::newRow("K main not a library") << "K"
                                              << "加载主界面模块失败，程序无法继续运行！" << err
                                              << error << "*** 加载主界面模块出现异常！" << true;
    }
    void stopPaths() {
        QFETCH(QString, path);
        QFETCH(QString, box);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(QString, logLine);
        QFETCH(bool, terminating);

        Client client;
        Server server;
        const QString kind = path.left(1);
        const bool connects = QStringLiteral("GHIJK").contains(kind);
        if (kind == QLatin1String("H")) {
            server.rows << Row(QStringLiteral("plain.dll"), 0, QStringLiteral("1.0.0.2"));
            QVERIFY(server.ServeBytes(QStringLiteral("plain.dll"),
                                      MarkerFile(QStringLiteral("1.0.0.2"))));
        }
        if (kind == QLatin1String("I") || kind == QLatin1String("J")) {
            // The updater is up to date; the login row's file is missing (I) or present (J).
            server.rows << Row(QStringLiteral("updater.dll"), 3)
                        << Row(QStringLiteral("login.dll"), 4);
            QVERIFY(server.Serve(QStringLiteral("updater.dll"), QStringLiteral("updater.dll")));
            QVERIFY(client.InstallLocal(QStringLiteral("updater.dll")));
            if (kind == QLatin1String("J")) {
                QVERIFY(server.Serve(QStringLiteral("login.dll"), QStringLiteral("login.dll")));
                QVERIFY(client.InstallLocal(QStringLiteral("login.dll")));
                qApp->setProperty("fx.login.answer",
                                  path == QLatin1String("J") ? "cancel" : "abort");
            }
        }
        if (kind == QLatin1String("K")) {
            server.rows << Row(QStringLiteral("main.dll"), 5, QStringLiteral("0.0.0.0"));
            QVERIFY(
                WriteFile(client.Modules() + QStringLiteral("main.dll"), "this is not a library"));
        }
        QVERIFY2(server.Start(), qPrintable(server.node.LastError()));

        TConnectionSettings s = client.SettingsFor(server.node, kind == QLatin1String("G")
                                                                    ? QStringLiteral("nosuchlist")
                                                                    : QStringLiteral("rollcall"));
        if (kind == QLatin1String("F"))
            s.RootNodeAddressingPort = freePort();
        if (kind == QLatin1String("C"))
            QVERIFY(WriteFile(client.Modules() + QStringLiteral("config.dll"), "not a library"));
        if (kind != QLatin1String("B") && kind != QLatin1String("C"))
            QVERIFY(client.WriteParams(s));
        if (path == QLatin1String("E-json"))
            QVERIFY(WriteFile(client.ParamFile(), "{ \"ModuleConfigFile\": "));
        if (path == QLatin1String("E-key") || path == QLatin1String("E-transfer")) {
            QJsonObject o = QJsonDocument::fromJson(ReadFile(client.ParamFile())).object();
            if (path == QLatin1String("E-key"))
                o.remove(QStringLiteral("ModuleConfigFile"));
            else
                o.insert(QStringLiteral("TransferKey"), QStringLiteral("   "));
            QVERIFY(WriteFile(client.ParamFile(), QJsonDocument(o).toJson()));
        }
        if (path == QLatin1String("E-account"))
            QVERIFY(QFile::remove(client.KeyFile()));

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
        // K leaves the connection to the end of the process.
        if (kind != QLatin1String("K"))
            QVERIFY(!form.UserConn.Connected());
        QVERIFY(orderOk);
        if (connects && kind != QLatin1String("K"))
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
        QVERIFY2(lines.at(lines.size() - 2).startsWith(logLine), qPrintable(lines.at(lines.size() - 2)));
        QCOMPARE(lines.last(), kEnd);
        if (connects)
            QVERIFY(lines.contains(kStepLines[2]));
    }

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
        QTest::newRow("module list") << "edtModuleConfigFile" << "";
        QTest::newRow("transfer key") << "edtTransferKey" << "";
        QTest::newRow("root node id") << "edtRootNodeId" << "china";
        QTest::newRow("server address") << "edtRootNodeAddress" << "";
        QTest::newRow("addressing port") << "edtRootNodeAddressingPort" << "5880";
        QTest::newRow("user node id") << "edtUserNodeId" << "china";
        QTest::newRow("user node address") << "edtUserNodeAddress" << "";
        QTest::newRow("message port") << "edtUserNodeMsgPort" << "5882";
        QTest::newRow("task port") << "edtUserNodeTaskPort" << "5881";
        QTest::newRow("user id") << "edtUserId" << "";
        QTest::newRow("password") << "edtUserPassword" << "";
    }
    void configFirstShow() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        Client client;
        QVERIFY(client.InstallConfig());
        TQBClientModule config;
        config.ModuleFile = client.Modules() + QStringLiteral("config.dll");
        QVERIFY2(config.Mount(qApp, QGuiApplication::primaryScreen()), qPrintable(config.LastError()));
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
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("*** 错误的参数配置文件格式！原因: \"ModuleConfigFile\" is missing"),
                              kEnd}));
    }

    // Every module kind in one list: the updater, the login with its goods, the COM server (no
    // registration tool here), the task, the resident module and the main control module.
    void fullStart() {
        Client client;
        Server server;
        server.rows << Row(QStringLiteral("updater.dll"), 3) << Row(QStringLiteral("login.dll"), 4)
                    << Row(QStringLiteral("com.dll"), 8) << Row(QStringLiteral("task.dll"), 6)
                    << Row(QStringLiteral("resident.dll"), 7) << Row(QStringLiteral("MainA.dll"), 5)
                    << Row(QStringLiteral("plain.dll"), 0);
        for (const QString& name : {QStringLiteral("updater.dll"), QStringLiteral("login.dll"),
                                    QStringLiteral("task.dll"), QStringLiteral("resident.dll"),
                                    QStringLiteral("MainA.dll")})
            QVERIFY(server.Serve(name, name));
        QVERIFY(
            server.ServeBytes(QStringLiteral("com.dll"), MarkerFile(QStringLiteral("1.0.0.1"))));
        QVERIFY(
            server.ServeBytes(QStringLiteral("plain.dll"), MarkerFile(QStringLiteral("1.0.0.1"))));
        QVERIFY(client.InstallLocal(QStringLiteral("updater.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));

        // This system has no COM registration tool; a stand-in on the PATH shows how it is started.
        const QString tools = client.dir.filePath(QStringLiteral("tools"));
        const QString registered = client.dir.filePath(QStringLiteral("registered.txt"));
        QVERIFY(WriteFile(tools + QStringLiteral("/RegSvr32"),
                          "#!/bin/sh\n{ for a in \"$@\"; do echo \"$a\"; done; pwd; } > "
                          "\"$RC_REGSVR_OUT.tmp\" && "
                          "mv \"$RC_REGSVR_OUT.tmp\" \"$RC_REGSVR_OUT\"\n"));
        QFile(tools + QStringLiteral("/RegSvr32"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tools) + ':' + path);
        qputenv("RC_REGSVR_OUT", QFile::encodeName(registered));

        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        run(form);
        qputenv("PATH", path);
        QVERIFY2(!form.IsClosed(), qPrintable(client.LogLines().join(QLatin1Char('\n'))));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(registered), 30000);
        QCOMPARE(QString::fromUtf8(ReadFile(registered)),
                 client.Modules() + QStringLiteral("com.dll\n/s\n") +
                     QDir(client.Modules()).canonicalPath() + QLatin1Char('\n'));
        QCOMPARE(boxes.count(), 0);
        // The updater fetched the other six files.
        QCOMPARE(qApp->property("fx.updater.runs").toInt(), 1);
        QCOMPARE(
            qApp->property("fx.updater.list").toString(),
            QStringLiteral(
                "login.dll\r\ncom.dll\r\ntask.dll\r\nresident.dll\r\nMainA.dll\r\nplain.dll\r\n"));
        QCOMPARE(qApp->property("fx.updater.path").toString(), client.Modules());
        QVERIFY(QFileInfo::exists(client.Modules() + QStringLiteral("plain.dll")));
        // The login got "DataId" on top of the updater's goods and filled the operator fields.
        QCOMPARE(qApp->property("fx.login.dataid").toString(), QStringLiteral("kelt"));
        const QStringList loginGoods = qApp->property("fx.login.goods").toStringList();
        QVERIFY(loginGoods.contains(QStringLiteral("DownloadFileList")));
        QCOMPARE(GlobalVar->MasterId, 7);
        QCOMPARE(GlobalString(&TGlobalVar::MasterName), QStringLiteral("张三"));
        QCOMPARE(GlobalString(&TGlobalVar::Authority), QStringLiteral("11110000"));
        QCOMPARE(GlobalString(&TGlobalVar::DataId), QStringLiteral("kelt"));
        // The task ran once with the connection and the handle, the login's goods still there.
        QCOMPARE(qApp->property("fx.task.runs").toInt(), 1);
        const QStringList taskGoods = qApp->property("fx.task.goods").toStringList();
        QVERIFY(taskGoods.contains(QStringLiteral("UserConnAddr")));
        QVERIFY(taskGoods.contains(QStringLiteral("ApplicationHandle")));
        QVERIFY(taskGoods.contains(QStringLiteral("DataId")));
        QCOMPARE(form.ResidentModules.size(), 1);
        QVERIFY(form.ResidentModules.first()->Mounted());
        QCOMPARE(qApp->property("fx.main.shown").toString(), QStringLiteral("MainA"));
        QCOMPARE(qApp->property("fx.main.operator").toString(), QStringLiteral("张三"));
        QVERIFY(form.MainModule.Mounted());
        QVERIFY(form.MainFormId >= 0);
        QCOMPARE(
            form.WinMsgs.RegisteredMessages(),
            (QStringList{QStringLiteral("QBClient_KeyOut"), QStringLiteral("QBClient_LogMsg"),
                         QStringLiteral("QBClient_Shutdown"), QStringLiteral("QBClient_Dismount"),
                         QStringLiteral("QBClient_Restart")}));

        stop(form);
        QVERIFY(!form.MainModule.Mounted());
        const QStringList lines = client.LogLines();
        QVERIFY(client.stampsOk);
        QStringList expected{QStringLiteral("*** 客户端程序启动 ***")};
        expected << kStepLines << QStringLiteral("步骤j: 终止应用程序运行...完成.") << kEnd;
        QCOMPARE(lines, expected);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{12}\\.log$"))
                    .match(client.LogFiles().last())
                    .hasMatch());
    }

    // Versions compare as plain text; server names may carry a folder part.
    void moduleVersions_data() {
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<QString>("serverFile");
        QTest::addColumn<QString>("localVersion");  // empty: no local file
        QTest::addColumn<QString>("serverVersion");
        QTest::addColumn<bool>("updaterLocal");
        QTest::addColumn<bool>("outdated");
        QTest::addRow("1.0.0.9 here, 1.0.0.10 there") << "plain.dll"
                                                      << "plain.dll"
                                                      << "1.0.0.9"
                                                      << "1.0.0.10" << true << false;
        QTest::addRow("1.0.0.10 here, 1.0.0.9 there") << "plain.dll"
                                                      << "plain.dll"
                                                      << "1.0.0.10"
                                                      << "1.0.0.9" << true << true;
        QTest::addRow("equal") << "plain.dll"
                               << "plain.dll"
                               << "1.0.0.3"
                               << "1.0.0.3" << true << false;
        QTest::addRow("missing here") << "plain.dll"
                                      << "plain.dll"
                                      << ""
                                      << "1.0.0.3" << true << true;
        QTest::addRow("folder part") << "sub\\x.dll"
                                     << "sub/x.dll"
                                     << ""
                                     << "1.0.0.3" << true << true;
        QTest::addRow("updater fetched first") << "plain.dll"
                                               << "plain.dll"
                                               << ""
                                               << "1.0.0.3" << false << true;
    }
    void moduleVersions() {
        QFETCH(QString, serverName);
        QFETCH(QString, serverFile);
        QFETCH(QString, localVersion);
        QFETCH(QString, serverVersion);
        QFETCH(bool, updaterLocal);
        QFETCH(bool, outdated);

        Client client;
        Server server;
        server.rows << Row(QStringLiteral("updater.dll"), 3) << Row(serverName, 0);
        QVERIFY(server.Serve(QStringLiteral("updater.dll"), QStringLiteral("updater.dll")));
        const QByteArray served = MarkerFile(serverVersion, "served");
        QVERIFY(server.ServeBytes(serverFile, served));
        const QString local = client.Modules() + QFileInfo(serverFile).fileName();
        const QByteArray before = MarkerFile(localVersion, "local");
        if (!localVersion.isEmpty())
            QVERIFY(WriteFile(local, before));
        if (updaterLocal)
            QVERIFY(client.InstallLocal(QStringLiteral("updater.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));

        THiddenForm form(client.program);
        // The progress window shows while the updater itself is fetched.
        QStringList progress;
        connect(&form.Transfer, &TFileTransfer::OnFileTransferProgress, &form,
                [&](TFileTransfer*, int max, int done) {
                    if (ProgressForm)
                        progress << ProgressForm->Label1->text() +
                                        (ProgressForm->Progress->value() == done &&
                                                 ProgressForm->Progress->maximum() == max
                                             ? QStringLiteral(" shown")
                                             : QStringLiteral(" not shown"));
                    else
                        progress << QStringLiteral("no window %1/%2").arg(done).arg(max);
                });
        run(form);
        QVERIFY(!form.IsClosed());
        QVERIFY(!ProgressForm);
        if (updaterLocal) {
            QVERIFY(progress.isEmpty());
        } else {
            QVERIFY(!progress.isEmpty());
            QCOMPARE(progress.last(), QStringLiteral("正在下载升级模块本身，请稍等片刻... shown"));
        }
        QVERIFY(QFileInfo::exists(client.Modules() + QStringLiteral("updater.dll")));
        QCOMPARE(qApp->property("fx.updater.runs").toInt(), outdated ? 1 : 0);
        if (outdated) {
            QCOMPARE(qApp->property("fx.updater.list").toString(),
                     serverName + QStringLiteral("\r\n"));
            QCOMPARE(ReadFile(local), served);
        } else {
            QCOMPARE(ReadFile(local), before);
        }
        stop(form);
        QVERIFY(!client.LogLines().contains(QStringLiteral("*** 模块升级处理失败！")));
    }

    // A failed update run is logged and the start goes on with the old files. The updater's
    // answer counts only when its modal call succeeded: after a first start the component still
    // holds the parameter editor's "ProcessResult" True, which must not be taken for the
    // updater's. An outdated updater that cannot be fetched is not reported: the old one runs.
    void updaterFails_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("failed");
        QTest::newRow("answers False (file not on the server)") << "missing" << true;
        QTest::newRow("not a library") << "not-a-library" << true;
        QTest::newRow("modal call fails") << "abort" << true;
        QTest::newRow("modal call fails after config saved") << "abort-after-config" << true;
        QTest::newRow("new updater not fetched, old one runs") << "old-updater" << false;
    }
    void updaterFails() {
        QFETCH(QString, mode);
        QFETCH(bool, failed);
        Client client;
        Server server;
        // The updater row is up to date except for "old-updater", whose newer file the server
        // lacks.
        server.rows << Row(QStringLiteral("updater.dll"), 3,
                           mode == QLatin1String("old-updater") ? QStringLiteral("9.9.9.9")
                                                                : QStringLiteral("0.0.0.0"))
                    << Row(QStringLiteral("plain.dll"), 0, QStringLiteral("1.0.0.2"));
        if (mode != QLatin1String("missing"))
            QVERIFY(server.ServeBytes(QStringLiteral("plain.dll"),
                                      MarkerFile(QStringLiteral("1.0.0.2"))));
        if (mode == QLatin1String("not-a-library"))
            QVERIFY(WriteFile(client.Modules() + QStringLiteral("updater.dll"), "not a library"));
        else
            QVERIFY(client.InstallLocal(QStringLiteral("updater.dll")));
        if (mode.startsWith(QLatin1String("abort")))
            qApp->setProperty("fx.updater.answer", "abort");
        QVERIFY(server.Start());
        std::unique_ptr<ConfigClicker> clicker;
        if (mode == QLatin1String("abort-after-config")) {
            QVERIFY(client.InstallConfig());
            clicker = std::make_unique<ConfigClicker>(QStringLiteral("btnSave"));
            clicker->fill = [&](QWidget* top) { fillConfig(top, server.node); };
        } else {
            QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        }

        MessageBoxRecorder boxes;
        THiddenForm form(client.program);
        run(form);
        QVERIFY(!form.IsClosed());
        if (clicker)
            QCOMPARE(clicker->clicks, 1);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(qApp->property("fx.updater.runs").toInt(),
                 mode == QLatin1String("not-a-library") ? 0 : 1);
        QCOMPARE(QFileInfo::exists(client.Modules() + QStringLiteral("plain.dll")), !failed);
        stop(form);
        const QStringList lines = client.LogLines();
        const qsizetype at = lines.indexOf(kStepLines[3]);
        QVERIFY2(at > 0, qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.at(at - 1) == QStringLiteral("*** 模块升级处理失败！"), failed);
        QCOMPARE(lines.count(QStringLiteral("*** 模块升级处理失败！")), failed ? 1 : 0);
        QVERIFY(lines.contains(kStepLines[9]));
    }

    // A stop message posted before step f (here while the login dialog is open) is not received.
    void stopBeforeRegistration() {
        Client client;
        Server server;
        server.rows << Row(QStringLiteral("login.dll"), 4);
        QVERIFY(server.Serve(QStringLiteral("login.dll"), QStringLiteral("login.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("login.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        qApp->setProperty("fx.login.answer", "post-stop");
        THiddenForm form(client.program);
        run(form);
        deliver();
        QVERIFY(!form.IsClosed());
        QCOMPARE(qApp->property("fx.login.dataid").toString(), QStringLiteral("kelt"));
        stop(form);
        const QStringList lines = client.LogLines();
        QCOMPARE(
            lines.mid(lines.size() - 3),
            (QStringList{kStepLines[9], QStringLiteral("步骤j: 终止应用程序运行...完成."), kEnd}));
    }

    // Two rows of kind 5: the later one is the main control module.
    void twoMainRows() {
        Client client;
        Server server;
        server.rows << Row(QStringLiteral("MainA.dll"), 5) << Row(QStringLiteral("MainB.dll"), 5);
        QVERIFY(server.Serve(QStringLiteral("MainA.dll"), QStringLiteral("MainA.dll")));
        QVERIFY(server.Serve(QStringLiteral("MainB.dll"), QStringLiteral("MainB.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("MainA.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("MainB.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        THiddenForm form(client.program);
        run(form);
        QCOMPARE(qApp->property("fx.main.shown").toString(), QStringLiteral("MainB"));
        stop(form);
    }

    // No main control module: the sequence ends with step j and no window; a stop message ends it.
    void noMainModule() {
        Client client;
        Server server;
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        THiddenForm form(client.program);
        run(form);
        QVERIFY(!form.IsClosed());
        QVERIFY(!form.MainModule.Mounted());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        // A TERM signal once the start-up is done is the orderly stop.
        form.StopRequested();
        QVERIFY(form.IsClosed());
        QVERIFY(form.Terminating);
        const QStringList lines = client.LogLines();
        QCOMPARE(
            lines.mid(lines.size() - 3),
            (QStringList{kStepLines[9], QStringLiteral("步骤j: 终止应用程序运行...完成."), kEnd}));
    }

    // A failing task and a resident module that cannot be found are logged; the start goes on.
    void taskAndResidentFailures() {
        Client client;
        Server server;
        server.rows << Row(QStringLiteral("task.dll"), 6) << Row(QStringLiteral("resident.dll"), 7);
        QVERIFY(server.Serve(QStringLiteral("task.dll"), QStringLiteral("task.dll")));
        QVERIFY(server.Serve(QStringLiteral("resident.dll"), QStringLiteral("resident.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("task.dll")));
        QVERIFY(client.InstallLocal(QStringLiteral("resident.dll")));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));
        qApp->setProperty("fx.task.throw", true);
        THiddenForm form(client.program);
        run(form);
        QVERIFY(!form.IsClosed());
        QCOMPARE(qApp->property("fx.task.runs").toInt(), 1);
        stop(form);
        const QStringList lines = client.LogLines();
        const qsizetype at = lines.indexOf(QStringLiteral("*** 调用即时加载模块") +
                                           client.Modules() + QStringLiteral("task.dll出现异常！"));
        QVERIFY2(at > 0, qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.at(at + 1), QStringLiteral("      错误来源：Exception-任务失败"));
        QVERIFY(lines.contains(kStepLines[9]));
    }

    // The program's own file, newer on the server: downloaded, checked, the restart script
    // written and run; Terminating is set and the connection closed before the restart.
    void selfUpdate_data() {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("replaced");
        QTest::addRow("newer") << "1.0.0.1"
                               << "1.0.0.2"
                               << "upgradefiles\\rollcall" << true;
        QTest::addRow("same text") << "1.0.0.1"
                                   << "1.0.0.1"
                                   << "upgradefiles\\rollcall" << false;
        QTest::addRow("1.0.0.10 sorts below 1.0.0.9") << "1.0.0.9"
                                                      << "1.0.0.10"
                                                      << "upgradefiles\\rollcall" << false;
        QTest::addRow("another file") << "1.0.0.1"
                                      << "1.0.0.2"
                                      << "upgradefiles\\Rollcall" << false;
    }
    void selfUpdate() {
        QFETCH(QString, running);
        QFETCH(QString, offered);
        QFETCH(QString, fileName);
        QFETCH(bool, replaced);

        Client client;
        Server server;
        QVERIFY(WriteFile(client.program, MarkerFile(running)));
        const QByteArray update =
            "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/restarted.txt\"\n";
        QVERIFY(WriteFile(server.node.UpgradeFolder() + QStringLiteral("/rollcall"), update));
        QVERIFY(WriteFile(server.node.UpgradeFolder() + QStringLiteral("/Rollcall"), update));
        const QJsonObject entry{{QStringLiteral("FileName"), fileName},
                                {QStringLiteral("FileType"), QStringLiteral("exe")},
                                {QStringLiteral("FileVersion"), offered}};
        QVERIFY(
            WriteFile(server.node.UpgradeFolder() + QStringLiteral("/rollcall.uvf"),
                      QJsonDocument(QJsonObject{{QStringLiteral("ModuleList"), QJsonArray{entry}}})
                          .toJson()));
        QVERIFY(server.Start());
        QVERIFY(client.WriteParams(client.SettingsFor(server.node)));

        THiddenForm form(client.program);
        form.Upgrade.TerminateApplication = false;
        bool stateAtRestart = false;
        connect(&form.Upgrade, &TQBUpgrade::BeforeRestart, &form, [&] {
            stateAtRestart = form.Terminating && !form.UserConn.Connected() && form.Log != nullptr;
        });
        run(form);
        deliver();
        QCOMPARE(form.SelfReplaced(), replaced);
        if (!replaced) {
            QVERIFY(!form.IsClosed());
            QVERIFY(!QFileInfo::exists(GetWinTempDir() + QStringLiteral("rollcall")));
            stop(form);
            return;
        }
        QVERIFY(stateAtRestart);
        QVERIFY(form.IsClosed());
        QVERIFY(!form.ProcessForm);
        QCOMPARE(form.Upgrade.RestartScript(), GetWinTempDir() + QStringLiteral("qbapp_restart.sh"));
        // The script replaces the program file and starts the new one.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(client.app + QStringLiteral("restarted.txt")),
                                 30000);
        QCOMPARE(ReadFile(client.program), update);
        const QStringList lines = client.LogLines();
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{kStepLines[2], kEnd}));
    }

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

    // A module list without one of its columns, or any other fault the sequence has no stop of
    // its own for, ends through a stop, never without a window; the log names the exception's
    // class in readable form.
    void listMissingColumn_data() {
        QTest::addColumn<bool>("standardFault");
        QTest::addColumn<QString>("boxPart");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("column missing")
            << false << "ModuleVersion" << "*** 启动过程出现异常: [EDatabaseError]-";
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
        QVERIFY2(lines.at(lines.size() - 2).startsWith(logLine), qPrintable(lines.join(QLatin1Char('\n'))));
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
        env.insert(QStringLiteral("RC_FX_MAIN_SHUTDOWN"), QStringLiteral("1"));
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
        env.insert(QStringLiteral("RC_FX_MAIN_SHUTDOWN"), QStringLiteral("2"));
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

private:
    QTemporaryDir tmp_;
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
