#pragma once
// What the start-up tests share. A client set up in a temporary folder: a program file with a
// version marker, its "modules" folder, the parameter file and account key for a QbnodeFixture,
// and the module list and files on that server. The hidden form runs in the test's process; the
// program binary can be run from the same folder. The modules of the list are the test
// stand-ins of tests/rollcall/fixtures, set up per case by StartupTest.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ParamFile.h"
#include "QBSysLog.h"
#include "QbnodeFixture.h"
#include "StandIn.h"
#include "UGlobalVar.h"
#include "main.h"

namespace startup {

inline const QString kEnd = QStringLiteral("*** 客户端程序终止 ***");

inline const QStringList kStepLines = {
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

inline int freePort() {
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
inline void fillConfig(QWidget* top, const QbnodeFixture& node) {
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

// Delivers what is queued (disconnects, messages) without waiting for anything.
inline void deliver() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Runs the sequence to its end in the calling test.
inline void run(THiddenForm& form) {
    form.SysTimer->stop();
    form.SysTimerTimer();
}

inline void stop(THiddenForm& form) {
    TQBWinMessages::PostMessage(QStringLiteral("QBClient_Shutdown"), form.ApplicationHandle, 0);
    QTRY_VERIFY(form.IsClosed());
}

// A file that GetFileVersion reads as `version`, with some payload before the marker.
inline QByteArray MarkerFile(const QString& version, const QByteArray& payload = "payload") {
    QByteArray tag(1, '\0');
    tag += "RCFILEVER\x01";
    return payload + tag + version.toLatin1() + QByteArray(1, '\0');
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString FixtureDir() {
    return QDir(qEnvironmentVariable("ROLLCALL_BIN_DIR"))
        .filePath(QStringLiteral("../tests/rollcall/fixtures"));
}

// One row of the server's module list.
inline QJsonObject Row(const QString& name, int type,
                       const QString& version = QStringLiteral("auto")) {
    return QJsonObject{{QStringLiteral("ModuleFileName"), name},
                       {QStringLiteral("ModuleType"), type},
                       {QStringLiteral("ModuleVersion"), version}};
}

class Client {
public:
    explicit Client(const QString& programName = QStringLiteral("rollcall")) {
        app = dir.filePath(QStringLiteral("app")) + QLatin1Char('/');
        QDir().mkpath(app + QStringLiteral("modules"));
        program = app + programName;
        WriteFile(program, MarkerFile(QStringLiteral("1.0.0.1")));
    }

    QString Modules() const { return app + QStringLiteral("modules/"); }
    QString ParamFile() const { return ParamFileOf(program); }
    QString KeyFile() const { return AccountKeyFileOf(ParamFile()); }

    // The shipped parameter editor beside the program.
    bool InstallConfig() const {
        return QFile::copy(QDir(qEnvironmentVariable("ROLLCALL_BIN_DIR"))
                               .filePath(QStringLiteral("modules/config.dll")),
                           Modules() + QStringLiteral("config.dll"));
    }
    // A fixture module beside the program, under another name when given.
    bool InstallLocal(const QString& fixture, QString as = QString()) const {
        if (as.isEmpty())
            as = fixture;
        QFile::remove(Modules() + as);
        return QFile::copy(QDir(FixtureDir()).filePath(fixture), Modules() + as);
    }

    // Settings pointing at the server, or at a port where nobody listens.
    TConnectionSettings SettingsFor(const QbnodeFixture& server,
                                    const QString& list = QStringLiteral("rollcall")) const {
        TConnectionSettings s;
        s.ModuleConfigFile = list;
        s.TransferKey = server.TransferKey();
        s.RootNodeAddress = server.Address();
        s.RootNodeAddressingPort = server.Port();
        s.UserNodeAddress = server.Address();
        s.UserNodeMsgPort = server.MsgPort();
        s.UserNodeTaskPort = server.TaskPort();
        s.UserId = server.UserId();
        s.UserPassword = server.Password();
        return s;
    }
    bool WriteParams(const TConnectionSettings& s) const {
        const QString key = NewAccountKey();
        QString error;
        return WriteAccountKey(KeyFile(), key, &error) &&
               WriteParamFile(ParamFile(), s, key, &error);
    }

    // The log files of the folder, oldest first.
    QStringList LogFiles() const {
        return QDir(app + QStringLiteral("logs"))
            .entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    }
    // The texts of the newest log file, stamps checked and cut off.
    QStringList LogLines() const {
        const QStringList files = LogFiles();
        if (files.isEmpty())
            return {};
        const QByteArray content = ReadFile(app + QStringLiteral("logs/") + files.last());
        QStringList texts;
        const QList<QByteArray> lines = content.split('\n');
        for (const QByteArray& raw : lines) {
            if (raw.isEmpty())
                continue;
            QByteArray line = raw;
            if (line.endsWith('\r'))
                line.chop(1);
            texts << QString::fromUtf8(line.mid(24));
            stampsOk = stampsOk && QString::fromUtf8(line.left(24)).contains(stampPattern());
        }
        return texts;
    }
    static QRegularExpression stampPattern() {
        return QRegularExpression(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{3} $"));
    }

    QTemporaryDir dir;
    QString app;
    QString program;
    mutable bool stampsOk = true;
};

// The server's side: module files, update files and the module list "rollcall".
struct Server {
    QbnodeFixture node;
    QJsonArray rows;

    bool Serve(const QString& fixture, const QString& as) const {
        const QString target = QDir(node.ModuleFolder()).filePath(as);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        return QFile::copy(QDir(FixtureDir()).filePath(fixture), target);
    }
    bool ServeBytes(const QString& as, const QByteArray& bytes) const {
        return WriteFile(QDir(node.ModuleFolder()).filePath(as), bytes);
    }
    bool Start() {
        node.SetSetting(QStringLiteral("ModuleLists"),
                        QJsonObject{{QStringLiteral("rollcall"), rows}});
        return node.Start();
    }
};

// The stand-ins of the module list, and what they do unless a case says otherwise: the updater
// downloads the files it is given, the login lets operator 7 in.
inline const QStringList kStandIns = {
    QStringLiteral("updater"),   QStringLiteral("login"),     QStringLiteral("task"),
    QStringLiteral("resident"),  QStringLiteral("MainA"),     QStringLiteral("MainB"),
    QStringLiteral("taskOther"), QStringLiteral("MainOther"), QStringLiteral("residentOld")};

inline QJsonObject LoginAnswering(bool pass) {
    QJsonObject answer{{"ProcessResult", pass}};
    if (pass) {
        answer.insert("MasterId", 7);
        answer.insert("MasterName", QStringLiteral("张三"));
        answer.insert("MasterAccount", QStringLiteral("zhangsan"));
        answer.insert("ShpNo", QStringLiteral("S01"));
        answer.insert("Authority", QStringLiteral("11110000"));
    }
    return {{"answer", answer}, {"show", "close"}};
}

inline void ResetStandIns() {
    StandIn::Forget(kStandIns);
    StandIn::Configure(QStringLiteral("updater"), {{"download", true}, {"show", "close"}});
    StandIn::Configure(QStringLiteral("login"), LoginAnswering(true));
}

}  // namespace startup

// The fixture of every start-up test: the restart script and downloads in a temporary folder,
// the global block of this process, the stand-ins reset before each case.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        // The restart script and the downloaded program go to the temporary folder.
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
        OpenGlobalVar(ApplicationHandleOf(qApp));
        QVERIFY(
            QFileInfo::exists(QDir(startup::FixtureDir()).filePath(QStringLiteral("updater.dll"))));
    }
    void cleanupTestCase() {
        CloseGlobalVar();
        UnlinkGlobalVar(ApplicationHandleOf(qApp));
    }
    void init() { startup::ResetStandIns(); }

private:
    QTemporaryDir tmp_;
};
