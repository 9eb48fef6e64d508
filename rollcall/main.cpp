/*
 * The hidden main window that drives the client's start-up and its life afterwards. A timer fires
 * once after the event loop runs and starts RunSequence, whose steps a to j make the log, read or
 * create the parameter file, connect, update the program itself, fetch the module list, update
 * modules, log in, register system messages, run the module kinds and show the main module.
 * Failures end through Halt, StartupFailed or MountMain, which log, stop the log, disconnect as
 * asked and close the form; closed_ makes these run only once, and each step that runs a modal
 * loop is followed by a check of it. Later, system messages, reconnect events and stop requests
 * lead to StopOrderly or RestartFromCopy, which StopMustWait puts off while nested event loops
 * run.
 */
#include "main.h"

#include <cxxabi.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "MemoryBlock.h"
#include "ProgramLocale.h"
#include "QBException.h"
#include "QBSysLog.h"
#include "QbRoutines.h"
#include "TApplication.h"
#include "TQBParcel.h"
#include "UGlobalVar.h"
#include "upgradeprompt.h"

const QString THiddenForm::kApplicationTitle = QStringLiteral("澄屿会议签到管理软件(网络版)");

namespace {

const QString kErrorCaption = QStringLiteral("错误信息");

// The names registered in step f; WinMsgsMsgArrived dispatches on the same names.
const QStringList kSystemMessages = {
    QStringLiteral("QBClient_KeyOut"),   QStringLiteral("QBClient_LogMsg"),
    QStringLiteral("QBClient_Shutdown"), QStringLiteral("QBClient_Dismount"),
    QStringLiteral("QBClient_Restart"),
};

QScreen* screen() {
    // Null when there is no screen; CreateProcessForm checks for that before centring.
    return QGuiApplication::primaryScreen();
}

// The program's file name without a Windows ".exe": the base of the update description's name.
QString baseNameOf(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    // Case-insensitive: "rollcall.exe" and "ROLLCALL.EXE" both lose the suffix, so SelfUpdate asks
    // for "upgradefiles/rollcall.uvf" in the first case.
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

QString lastComponent(const QString& path) {
    // Either separator counts, so "bin\\rollcall.exe" and "bin/rollcall.exe" both give
    // "rollcall.exe"; without a separator lastIndexOf gives -1 and the whole text is returned.
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut >= 0 ? path.mid(cut + 1) : path;
}

bool isFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The readable class name of a type ("std::runtime_error", not its mangled form).
QString classNameOf(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free; on failure status is nonzero and
    // the raw name is used, and freeing a null pointer does nothing.
    char* plain = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && plain ? plain : type.name());
    std::free(plain);
    return name;
}

// The class name and message of the exception being handled. Call only inside a catch block.
std::pair<QString, QString> currentError() {
    try {
        // Rethrows the exception being handled so the handlers below can sort it; an EQBException
        // is reported by its own ClassName and Message.
        throw;
    } catch (const EQBException& e) {
        return {e.ClassName(), e.Message()};
    } catch (const std::exception& e) {
        return {classNameOf(typeid(e)), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("Exception"), QStringLiteral("未知异常")};
    }
}

// A client module is unloaded when the scope ends, also when an exception leaves it.
struct DismountGuard {
    TQBClientModule& module;
    ~DismountGuard() {
        try {
            // Runs during stack unwinding as well, and throwing then would terminate the program,
            // so errors of Dismount are swallowed.
            module.Dismount();
        } catch (...) {
        }
    }
};

bool mount(TQBClientModule& module) {
    try {
        // A thrown error becomes false, so callers treat a throw and a refusal alike.
        return module.Mount(QCoreApplication::instance(), screen());
    } catch (...) {
        return false;
    }
}

}  // namespace

THiddenForm::THiddenForm(const QString& programPath, QWidget* parent) : QWidget(parent) {
    // Before any window of the start-up or of a module is made: Qt's own widgets then show
    // dates in Chinese, as every other text of the program is.
    UseChineseLocale();
    setObjectName(QStringLiteral("HiddenForm"));
    setWindowTitle(QStringLiteral("隐藏的实际主窗体"));
    // An empty argument falls back to the running executable; the absolute form keeps AppPath and
    // the ".sys" name independent of the working directory.
    ProgramPath =
        QFileInfo(programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath)
            .absoluteFilePath();
    ApplicationHandle = ApplicationHandleOf(QCoreApplication::instance());

    connect(&UserConn, &TUserConnection::OnDisconnect, this, &THiddenForm::UserConnDisconnect);
    // Every component is pointed at the one shared connection before anything can use it.
    MainModule.UserConnection = &UserConn;
    MainModule.InActiveForm = false;
    tmpModule.UserConnection = &UserConn;
    tmpModule.InActiveForm = false;
    Publish.UserConn = &UserConn;
    Publish.TaskTimeout = 30;
    Transfer.UserConnection = &UserConn;
    Transfer.TaskTimeout = 30;
    Transfer.ThreadCount = 4;
    Transfer.BlockSize = 8192;
    Transfer.CompressBlock = false;
    connect(&Transfer, &TFileTransfer::OnFileTransferProgress, this,
            &THiddenForm::TransferFileTransferProgress);
    connect(&WinMsgs, &TQBWinMessages::OnMsgArrived, this, &THiddenForm::WinMsgsMsgArrived);
    Upgrade.UserConn = &UserConn;
    Upgrade.TaskTimeout = 30;
    Upgrade.ProgramFile = ProgramPath;
    connect(&Upgrade, &TQBUpgrade::OnCheckModule, this, &THiddenForm::UpgradeCheckModule);
    connect(&Upgrade, &TQBUpgrade::BeforeRestart, this, &THiddenForm::UpgradeBeforeRestart);
    rcnctr1.RetryInterval = 5000;
    rcnctr1.UserConn = &UserConn;
    connect(&rcnctr1, &TReconnector::OnNeedReconnect, this, &THiddenForm::rcnctr1NeedReconnect);
    connect(&rcnctr1, &TReconnector::OnReconnectSuccess, this,
            &THiddenForm::rcnctr1ReconnectSuccess);

    SysTimer = new QTimer(this);
    SysTimer->setObjectName(QStringLiteral("SysTimer"));
    // SysTimerTimer stops the timer at its first tick, so the start-up runs once, about 100 ms
    // after the event loop has begun.
    SysTimer->setInterval(100);
    connect(SysTimer, &QTimer::timeout, this, &THiddenForm::SysTimerTimer);
    SysTimer->start();
}

THiddenForm::~THiddenForm() {
    SysTimer->stop();
    rcnctr1.StopMonitor();
    // Deletes the reconnect notice if one is shown.
    delete ProcessForm.data();
    // The list owns its modules, so each one is deleted here.
    for (TQBClientModule* module : std::as_const(ResidentModules)) delete module;
    ResidentModules.clear();
    if (Log) {
        // Not a stop of the program (that is StopLog): what is buffered is written, nothing added.
        delete Log;
        Log = nullptr;
    }
}

void THiddenForm::AddLog(const QString& text) {
    if (Log)
        Log->AddLog(text);
}

void THiddenForm::StopLog() {
    if (!Log)
        return;
    try {
        Log->AddLog(QStringLiteral("*** 客户端程序终止 ***"));
        Log->Stop();
        Log->wait();
        delete Log;  // writes what is left
    } catch (...) {
    }
    Log = nullptr;
}

void THiddenForm::CloseForm() {
    // closed_ makes closing happen once, and Closed is emitted once.
    if (closed_)
        return;
    closed_ = true;
    // A form closed before the first tick stops the timer, so the start-up never runs.
    SysTimer->stop();
    close();
    emit Closed();
}

void THiddenForm::Disconnect() {
    UserConn.Disconnect();
}

void THiddenForm::Halt(const QString& box, const QString& logLine,
                       std::initializer_list<Then> order) {
    if (closed_)
        return;  // broken off by a stop request while a dialog was open
    // An empty box text only logs; this is used for cancellations by the operator.
    if (!box.isEmpty())
        ApplicationMessageBox(box, kErrorCaption, MsgIcon::Error, MsgButtons::OK);
    AddLog(logLine);
    // Steps run in the given order: in {S, T, D} Terminating is set before Disconnect, so
    // UserConnDisconnect ignores the drop instead of starting a reconnect, while {T, S} leaves the
    // connection alone.
    for (Then step : order) {
        switch (step) {
            case Then::T:
                Terminating = true;
                break;
            case Then::S:
                StopLog();
                break;
            case Then::D:
                Disconnect();
                break;
        }
    }
    CloseForm();
}

void THiddenForm::SysTimerTimer() {
    if (started_)
        return;
    started_ = true;
    Terminating = false;
    SysTimer->stop();
    try {
        RunSequence();
    } catch (...) {
        const auto [className, message] = currentError();
        // Any exception leaving the sequence still ends the program through StartupFailed.
        StartupFailed(className, message);
    }
    // Set also after a failure; from here on StopRequested goes through StopOrderly. The loop
    // level is taken here, in the tick from the main loop, as the level StopMustWait compares
    // with.
    sequenceDone_ = true;
    baseLoopLevel_ = QThread::currentThread()->loopLevel();
}

// Freeing the main module while a dialog of it runs its own event loop would return into
// unloaded code once that loop ends. Such a stop closes the modal window and comes back when
// the nested loops have ended.
bool THiddenForm::StopMustWait(void (THiddenForm::*stop)()) {
    // Example: the main loop is level 1; a module's modal dialog runs at level 2, so the stop is
    // retried every 50 ms until the level is back to 1.
    if (QThread::currentThread()->loopLevel() <= baseLoopLevel_)
        return false;
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    // Calls the same member again later, because closing the modal window does not end its loop at
    // once.
    QTimer::singleShot(50, this, stop);
    return true;
}

void THiddenForm::StopRequested() {
    if (closed_)
        return;
    if (sequenceDone_) {
        StopOrderly();
        return;
    }
    // Dialogs of the start-up run their own event loops; closing the form ends them all, and
    // the sequence checks for a closed form after each step.
    Terminating = true;
    AddLog(QStringLiteral("*** 启动过程被终止信号中断！"));
    StopLog();
    Disconnect();
    CloseForm();
}

void THiddenForm::DisplayLost(const QString& reason) {
    if (closed_)
        return;
    // Unlike CloseForm it neither closes the window nor emits Closed, since the display is gone.
    closed_ = true;
    Terminating = true;
    AddLog(QStringLiteral("*** 与显示服务器的连接中断，程序终止: ") + reason);
    StopLog();
    Disconnect();
}

// A fault that the sequence has no stop for of its own (a module list without one of its
// columns, for one) still ends the program in order instead of leaving it without a window.
void THiddenForm::StartupFailed(const QString& className, const QString& message) {
    // Freed even when the form is already closed, so no download notice is left behind.
    FreeProgressForm();
    if (closed_)
        return;
    ApplicationShowException(message);
    AddLog(QStringLiteral("*** 启动过程出现异常: [") + className + QStringLiteral("]-") + message);
    Terminating = true;
    StopLog();
    Disconnect();
    CloseForm();
}

void THiddenForm::RunSequence() {
    // AppPath ends with "/", and every path below is built by appending to it.
    AppPath = QFileInfo(ProgramPath).absolutePath() + QLatin1Char('/');
    QDir(AppPath).mkdir(QStringLiteral("modules"));
    // A folder that already exists makes mkdir fail with no effect.
    QDir(AppPath).mkdir(QStringLiteral("logs"));

    // Step a. A log that cannot be made (a folder without write rights, a file in the folder's
    // place) does not stop the program: it runs on without a log, and says why on stderr.
    try {
        Log = new TSysLog(AppPath + QStringLiteral("logs/"));
    } catch (...) {
        Log = nullptr;
        const auto [className, message] = currentError();
        std::fprintf(stderr, "rollcall: running without a log: %s\n", qPrintable(message));
        std::fflush(stderr);
    }
    // AddLog does nothing when there is no log, so the program can run on without one.
    AddLog(QStringLiteral("*** 客户端程序启动 ***"));
    try {
        TrimLogFiles(AppPath + QStringLiteral("logs/"));
    } catch (...) {
        const auto [className, message] = currentError();
        AddLog(QStringLiteral("*** 清理日志文件时发生异常: [") + className + QStringLiteral("]-") +
               message);
    }
    AddLog(QStringLiteral("步骤a: 启动初始化处理...完成."));

    ParamFile = ParamFileOf(ProgramPath);
    // Only a missing file leads to the configuration dialog; a file that exists but is unusable is
    // reported by ConnectServer.
    if (!QFileInfo::exists(ParamFile) && !PrepareParamFile())
        return;
    if (closed_)
        return;

    // Steps b and c.
    AddLog(QStringLiteral("步骤b: 读取网络配置参数...完成."));
    if (!ConnectServer() || closed_)
        return;
    AddLog(QStringLiteral("步骤c: 连接应用服务器...完成."));

    // MainFormId is reset so a later FreeMain does not use an id from before.
    for (TQBClientModule* module : std::as_const(ResidentModules)) delete module;
    ResidentModules.clear();
    MainFormId = 0;

    SelfUpdate();
    if (closed_)
        return;
    // After a successful ReplaceSelf this copy only stops its log and closes; it makes no
    // Disconnect call here.
    if (selfReplaced_) {
        StopLog();
        CloseForm();
        return;
    }

    if (!FetchModuleList()) {
        Halt(QStringLiteral("对不起，从应用服务器读取模块配置文件失败！"),
             QStringLiteral("*** 从应用服务器读取模块配置文件失败！"), {Then::S, Then::T, Then::D});
        return;
    }
    // The rows are read once, for the scan and for RunModuleKinds, which closes Cds afterwards.
    const std::vector<TModuleRow> rows = ReadModuleRows(&Cds);
    const TModuleScan scan = ScanModuleList(rows, AppPath);

    // Step d.
    if (!UpdateModules(scan) || closed_)
        return;
    AddLog(QStringLiteral("步骤d: 下载更新应用程序模块...完成."));

    // Step e.
    if (!scan.LoginPath.isEmpty()) {
        if (!isFile(scan.LoginPath)) {
            Halt(QStringLiteral("对不起，指定的登录模块丢失，程序无法继续运行！"),
                 QStringLiteral("*** 指定的登录模块丢失！"), {Then::S, Then::T, Then::D});
            return;
        }
        const bool passed = Login(scan.LoginPath);
        if (closed_)
            return;
        if (!passed) {
            Halt(QString(), QStringLiteral("*** 用户登录过程被操作者取消！"),
                 {Then::S, Then::T, Then::D});
            return;
        }
    }
    AddLog(QStringLiteral("步骤e: 应用操作员登录认证...完成."));

    // Step f.
    for (const QString& name : kSystemMessages) WinMsgs.RegisterMessage(name);
    AddLog(QStringLiteral("步骤f: 注册及监听系统消息...完成."));

    // Steps g, h and i.
    RunModuleKinds(rows);
    if (closed_)
        return;

    // Step j.
    if (!MountMain(scan.MainPath))
        return;
    AddLog(QStringLiteral("步骤j: 加载并显示主控模块...完成."));
}

bool THiddenForm::PrepareParamFile() {
    const QString configPath = AppPath + QStringLiteral("modules/config.dll");
    // The stop has no D step, since no connection exists yet.
    if (!isFile(configPath)) {
        Halt(QStringLiteral("参数配置文件及配置模块(config.dll)均找不到，程序无法继续运行！"),
             QStringLiteral("*** 参数配置文件及配置模块(config.dll)均找不到！"),
             {Then::T, Then::S});
        return false;
    }
    tmpModule.ModuleFile = configPath;
    if (!mount(tmpModule)) {
        Halt(QStringLiteral("加载参数配置模块时出现错误！"),
             QStringLiteral("*** 加载参数配置模块时出现错误！"), {Then::S});
        return false;
    }
    bool saved = false;
    {
        // The guard is made only after a successful mount, and its scope ends before Halt, so the
        // module is unloaded before the message box shows.
        DismountGuard guard{tmpModule};
        try {
            tmpModule.InParcel()->Clear();
            tmpModule.InParcel()->PutStringGoods(QStringLiteral("ConfigFileName"), ParamFile);
            const int id = tmpModule.FormCreate();
            if (tmpModule.FormShowModal(id, this))
                saved = tmpModule.OutParcel()->GetBooleanGoods(QStringLiteral("ProcessResult"));
            // Skipped when a call above throws; the guard still unloads the module.
            tmpModule.FormFree(id);
        } catch (...) {
            saved = false;
        }
    }
    if (!saved) {
        Halt(QString(), QStringLiteral("*** 操作者取消了参数配置操作。"), {Then::S, Then::T});
        return false;
    }
    return true;
}

bool THiddenForm::ConnectServer() {
    // Up to five attempts, each one rereading the parameter file so that edits made in the
    // configuration dialog take effect. The loop breaks on a connect, on a parameter file that no
    // longer exists, or on a configuration module that does not mount; all these fall to the
    // Connected check below.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        TConnectionSettings s;
        QString error;
        if (!ReadParamFile(ParamFile, AccountKeyFileOf(ParamFile), &s, &error)) {
            // The reason never holds a secret: it goes to the console and into the log line.
            qWarning("rollcall: %s", qPrintable(error));
            Halt(QStringLiteral("错误的参数配置文件格式！"),
                 QStringLiteral("*** 错误的参数配置文件格式！原因: ") + error, {Then::S, Then::T});
            return false;
        }
        Settings = s;
        ModuleConfigFile = s.ModuleConfigFile;
        UserConn.TransferKey = s.TransferKey;
        UserConn.RootNodeId = s.RootNodeId;
        UserConn.RootNodeAddress = s.RootNodeAddress;
        UserConn.RootNodeAddressingPort = s.RootNodeAddressingPort;
        UserConn.UserNodeId = s.UserNodeId;
        UserConn.UserNodeAddress = s.UserNodeAddress;
        UserConn.UserNodeMsgPort = s.UserNodeMsgPort;
        UserConn.UserNodeTaskPort = s.UserNodeTaskPort;
        UserConn.UserId = s.UserId;
        UserConn.UserPassword = s.UserPassword;
        SetGlobalString(&TGlobalVar::DataId, DataId);
        if (UserConn.Connect())
            break;
        if (!QFileInfo::exists(ParamFile))
            break;

        // Let the operator mend the settings before the next attempt.
        tmpModule.ModuleFile = AppPath + QStringLiteral("modules/config.dll");
        tmpModule.InParcel()->Clear();
        tmpModule.InParcel()->PutStringGoods(QStringLiteral("ConfigFileName"), ParamFile);
        if (!mount(tmpModule))
            break;
        // Scoped to the loop body, so the module is unloaded at the end of each attempt, before
        // the file is read again.
        DismountGuard guard{tmpModule};
        try {
            const int id = tmpModule.FormCreate();
            tmpModule.FormShowModal(id, this);
            tmpModule.FormFree(id);
        } catch (...) {
            // The next attempt reads whatever the file holds now.
        }
        // The stop request has already closed the form, so no Halt follows.
        if (closed_)
            return false;
    }
    // Covers every way out of the loop, including five failed attempts.
    if (!UserConn.Connected()) {
        Halt(QStringLiteral("连接应用服务器失败，请稍后再试！"),
             QStringLiteral("*** 连接应用服务器失败！"), {Then::S, Then::T});
        return false;
    }
    return true;
}

void THiddenForm::SelfUpdate() {
    selfReplaced_ = false;
    Upgrade.ConfigFile =
        QStringLiteral("upgradefiles/") + baseNameOf(ProgramPath) + QStringLiteral(".uvf");
    // The update description is fetched from the user node.
    Upgrade.TargetNodeId = Settings.UserNodeId;
    Upgrade.StartUpgrade();  // a description that cannot be fetched or read changes nothing
}

void THiddenForm::UpgradeCheckModule(TQBUpgrade*, const QString&, const QString& fileName,
                                     const QString& fileVersion) {
    // Once replaced, later entries of the description are ignored.
    if (selfReplaced_)
        return;
    const QString programName = QFileInfo(ProgramPath).fileName();
    // Only the entry whose last path component equals this program's file name, compared
    // case-sensitively.
    if (lastComponent(fileName) != programName)
        return;
    // The versions compare as text, character by character: "2.0.1" is above "2.0.0".
    if (!(fileVersion > GetFileVersion(ProgramPath)))
        return;
    const QString folder = GetWinTempDir();
    // Without a temp folder there is no update and the old program runs on.
    if (folder.isEmpty())
        return;
    const QString target = folder + programName;
    Transfer.TargetNodeId = Settings.UserNodeId;
    if (!DownloadWithProgress(QStringLiteral("正在升级客户端主程序，请稍等片刻..."), fileName,
                              target))
        return;
    // The restart is prepared before anything is replaced; on failure the operator is told and the
    // old program keeps running.
    if (!Upgrade.PrepareRestart(target)) {
        RestartImpossible();
        return;
    }
    if (Upgrade.ReplaceSelf(target))
        selfReplaced_ = true;
}

void THiddenForm::RestartImpossible() {
    ApplicationMessageBox(QStringLiteral("写入重新启动脚本失败，程序将继续运行！"), kErrorCaption,
                          MsgIcon::Error, MsgButtons::OK);
    AddLog(QStringLiteral("*** 写入重新启动脚本失败: ") + Upgrade.LastError());
}

void THiddenForm::UpgradeBeforeRestart(TQBUpgrade*) {
    // Terminating comes before Disconnect so that the drop does not start the reconnect monitor.
    Terminating = true;
    Disconnect();
}

void THiddenForm::TransferFileTransferProgress(TFileTransfer*, int maxBlocks, int doneBlocks) {
    // Progress is ignored while no progress form is shown.
    if (!ProgressForm)
        return;
    ProgressForm->Progress->setMaximum(maxBlocks);
    ProgressForm->Progress->setValue(doneBlocks);
}

bool THiddenForm::DownloadWithProgress(const QString& message, const QString& remote,
                                       const QString& local) {
    ShowProgressForm(message);
    bool done = false;
    // Up to three tries, stopping at the first success; a throw counts as a failed try.
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        try {
            done = Transfer.DownloadFile(remote, local, 0);
        } catch (...) {
            done = false;
        }
    }
    // Freed on success and failure alike.
    FreeProgressForm();
    return done;
}

bool THiddenForm::FetchModuleList() {
    Publish.TargetNodeId = Settings.UserNodeId;
    // 45 s for the list fetch instead of the 30 set in the constructor; it stays in effect for
    // later uses of Publish.
    Publish.TaskTimeout = 45;
    return Publish.FetchModuleList(ModuleConfigFile, &Cds);
}

bool THiddenForm::UpdateModules(const TModuleScan& scan) {
    if (scan.UpdaterOutdated) {
        Transfer.TargetNodeId = Settings.UserNodeId;
        // Not checked here: a missing updater shows as stop H below, an old one still runs.
        DownloadWithProgress(QStringLiteral("正在下载升级模块本身，请稍等片刻..."),
                             scan.UpdaterServer, scan.UpdaterLocal);
    }
    // With nothing outdated, the updater is not needed.
    if (scan.Outdated.isEmpty())
        return true;
    if (!isFile(scan.UpdaterLocal)) {
        Halt(QStringLiteral("对不起，升级处理模块文件不存在或自身更新失败！"),
             QStringLiteral("*** 升级模块文件不存在！"), {Then::S, Then::T, Then::D});
        return false;
    }
    bool updated = false;
    tmpModule.ModuleFile = scan.UpdaterLocal;
    if (mount(tmpModule)) {
        DismountGuard guard{tmpModule};
        try {
            const int id = tmpModule.FormCreate();
            QString list;
            // CR LF after every name, the last one included: "a.dll\r\nb.dll\r\n".
            for (const QString& name : scan.Outdated) list += name + QStringLiteral("\r\n");
            tmpModule.InParcel()->Clear();
            tmpModule.InParcel()->PutStringGoods(QStringLiteral("DownloadFileList"), list);
            tmpModule.InParcel()->PutStringGoods(QStringLiteral("LocalPath"),
                                                 AppPath + QStringLiteral("modules/"));
            if (tmpModule.FormShowModal(id, this))
                updated = tmpModule.OutParcel()->GetBooleanGoods(QStringLiteral("ProcessResult"));
            tmpModule.FormFree(id);
        } catch (...) {
            updated = false;
        }
    }
    // A failed update is only logged; the start-up goes on with the modules as they are.
    if (!updated)
        AddLog(QStringLiteral("*** 模块升级处理失败！"));
    return true;
}

bool THiddenForm::Login(const QString& loginPath) {
    bool passed = false;
    tmpModule.ModuleFile = loginPath;
    // A login module that does not mount counts as not passed, which RunSequence reports as a
    // cancellation.
    if (!mount(tmpModule))
        return false;
    DismountGuard guard{tmpModule};
    try {
        const int id = tmpModule.FormCreate();
        // Not cleared first: the goods of the previous modal call through tmpModule stay.
        tmpModule.InParcel()->PutAnsiStringGoods(QStringLiteral("DataId"), DataId);
        if (tmpModule.FormShowModal(id, this)) {
            const TQBParcel* out = tmpModule.OutParcel();
            passed = out->GetBooleanGoods(QStringLiteral("ProcessResult"));
            SetGlobalString(&TGlobalVar::DataId, DataId);
            // MasterId is stored only when GlobalVar exists.
            if (GlobalVar)
                GlobalVar->MasterId = qint32(out->GetIntegerGoods(QStringLiteral("MasterId")));
            SetGlobalString(&TGlobalVar::MasterName,
                            out->GetAnsiStringGoods(QStringLiteral("MasterName")));
            SetGlobalString(&TGlobalVar::MasterAccount,
                            out->GetAnsiStringGoods(QStringLiteral("MasterAccount")));
            SetGlobalString(&TGlobalVar::ShpNo, out->GetAnsiStringGoods(QStringLiteral("ShpNo")));
            SetGlobalString(&TGlobalVar::Authority,
                            out->GetAnsiStringGoods(QStringLiteral("Authority")));
        }
        tmpModule.FormFree(id);
    } catch (...) {
        passed = false;
    }
    return passed;
}

void THiddenForm::RunModuleKinds(const std::vector<TModuleRow>& rows) {
    // The indent lines the source line up under the head line in the log.
    const QString source = QStringLiteral("      错误来源：");
    auto logFailure = [&](const QString& head, const QString& local) {
        // Called only from the catch blocks below, as currentError requires.
        const auto [className, message] = currentError();
        AddLog(head + local + QStringLiteral("出现异常！"));
        AddLog(source + className + QStringLiteral("-") + message);
    };

    // Step g: COM servers are registered with the system's registration tool at every start,
    // without waiting for it. This platform has no such tool: starting it fails quietly.
    for (const TModuleRow& row : rows) {
        if (row.Type != mkComServer)
            continue;
        const QString local = ModuleLocalPath(AppPath, row.FileName);
        // Module files that are missing locally are skipped without a log line.
        if (!isFile(local))
            continue;
        try {
            // The result of startDetached is not checked, so the step goes on whether or not the
            // tool starts.
            QProcess::startDetached(QStringLiteral("RegSvr32"), {local, QStringLiteral("/s")},
                                    QFileInfo(local).absolutePath());
        } catch (...) {
            logFailure(QStringLiteral("*** 注册COM模块"), local);
        }
    }
    AddLog(QStringLiteral("步骤g: 注册COM模块...完成."));

    // Step h: task modules run once through "LocalProcess"; their answer is not used.
    for (const TModuleRow& row : rows) {
        if (row.Type != mkTask)
            continue;
        const QString local = ModuleLocalPath(AppPath, row.FileName);
        if (!isFile(local))
            continue;
        try {
            tmpModule.ExecuteTask(local, ApplicationHandle);
        } catch (...) {
            logFailure(QStringLiteral("*** 调用即时加载模块"), local);
        }
    }
    AddLog(QStringLiteral("步骤h: 执行即时加载模块任务...完成."));

    // Step i: resident modules stay loaded; one that fails to mount stays in the list unmounted.
    for (const TModuleRow& row : rows) {
        if (row.Type != mkResident)
            continue;
        const QString local = ModuleLocalPath(AppPath, row.FileName);
        try {
            // Appended before Mount, so a module whose Mount fails or throws stays owned by the
            // list and is deleted by the destructor or a dismount message.
            auto* module = new TQBClientModule;
            ResidentModules.append(module);
            module->ModuleFile = local;
            module->UserConnection = &UserConn;
            module->Mount(QCoreApplication::instance(), screen());
        } catch (...) {
            logFailure(QStringLiteral("*** 加载驻留模块"), local);
        }
    }
    // The rows are copies, so closing the dataset here leaves them usable.
    Cds.Close();
    AddLog(QStringLiteral("步骤i: 加载常驻内存模块...完成."));
}

bool THiddenForm::MountMain(const QString& mainPath) {
    if (!isFile(mainPath))
        return true;  // no main window: the program waits for a stop message
    MainModule.ModuleFile = mainPath;
    bool shown = false;
    try {
        if (MainModule.Mount(QCoreApplication::instance(), screen())) {
            MainFormId = MainModule.FormCreate();
            // A negative form id counts as a failure.
            shown = MainFormId >= 0 && MainModule.FormShow(MainFormId);
        }
    } catch (...) {
        shown = false;
    }
    if (shown)
        return true;
    try {
        // The module is unloaded after any failure; errors while doing so are ignored.
        MainModule.Dismount();
    } catch (...) {
    }
    ApplicationMessageBox(QStringLiteral("加载主界面模块失败，程序无法继续运行！"), kErrorCaption,
                          MsgIcon::Error, MsgButtons::OK);
    Terminating = true;
    AddLog(QStringLiteral("*** 加载主界面模块出现异常！"));
    StopLog();
    CloseForm();
    return false;
}

void THiddenForm::WinMsgsMsgArrived(TQBWinMessages*, const QString& name, quint32 wParam,
                                    quintptr lParam) {
    // Only messages carrying this process's handle in wParam are handled; all others are ignored.
    if (wParam != ApplicationHandle)
        return;
    try {
        if (name == QLatin1String("QBClient_KeyOut") ||
            name == QLatin1String("QBClient_Shutdown")) {
            StopOrderly();
        } else if (name == QLatin1String("QBClient_LogMsg")) {
            void* block = reinterpret_cast<void*>(lParam);
            // Only a live block of this process is read; a forged or freed address is dropped.
            if (!block || !IsLiveMemory(block))
                return;
            // The text is copied out of the block first, then the block is freed here by the
            // receiver.
            const QString text = Mem2Str(block);
            FreeMemory(block);
            AddLog(text);
        } else if (name == QLatin1String("QBClient_Dismount")) {
            void* block = reinterpret_cast<void*>(lParam);
            if (!block || !IsLiveMemory(block))
                return;
            const QString path = Mem2Str(block);
            FreeMemory(block);
            // Exact match of the path against ModuleFile as set in step i; only the first match is
            // unloaded.
            for (qsizetype i = 0; i < ResidentModules.size(); ++i) {
                if (ResidentModules[i]->ModuleFile != path)
                    continue;
                // Taken out of the list, then unloaded and deleted.
                TQBClientModule* module = ResidentModules.takeAt(i);
                module->Dismount();
                delete module;
                break;
            }
        } else if (name == QLatin1String("QBClient_Restart")) {
            RestartFromCopy();
        }
    } catch (...) {
        // Handling a message never ends the program.
    }
}

void THiddenForm::FreeMain() {
    // Nothing to do when no main module was mounted, as when none was listed.
    if (!MainModule.Mounted())
        return;
    try {
        // Errors of FormFree are ignored so that Dismount still runs.
        MainModule.FormFree(MainFormId);
    } catch (...) {
    }
    MainModule.Dismount();
}

void THiddenForm::StopOrderly() {
    // When StopMustWait puts the stop off, it has already scheduled this call again.
    if (closed_ || StopMustWait(&THiddenForm::StopOrderly))
        return;
    Terminating = true;
    AddLog(QStringLiteral("步骤j: 终止应用程序运行...完成."));
    // The log stops before the main module is freed, so anything it logs while being freed is
    // dropped.
    StopLog();
    FreeMain();
    CloseForm();
}

void THiddenForm::RestartFromCopy() {
    if (closed_ || StopMustWait(&THiddenForm::RestartFromCopy))
        return;
    const QString folder = GetWinTempDir();
    if (folder.isEmpty())
        return;
    const QString copy = folder + QFileInfo(ProgramPath).fileName();
    // The old copy is removed first, because QFile::copy does not overwrite an existing file.
    QFile::remove(copy);
    // A stale copy left from an earlier run must not be started: the copy has to succeed now.
    if (!QFile::copy(ProgramPath, copy) || !QFileInfo::exists(copy))
        return;
    // Nothing is stopped before the restart is sure to be possible.
    if (!Upgrade.PrepareRestart(copy)) {
        QFile::remove(copy);
        RestartImpossible();
        return;
    }
    AddLog(QStringLiteral("步骤j: 终止应用程序运行...完成."));
    StopLog();
    FreeMain();
    // When ReplaceSelf fails, the program ends the same way as on a stop.
    if (!Upgrade.ReplaceSelf(copy)) {
        // No restart after all; the program ends as on a stop.
        Terminating = true;
        Disconnect();
    }
    CloseForm();
}

void THiddenForm::UserConnDisconnect(TUserConnection*) {
    // A drop during termination does not start reconnecting.
    if (Terminating)
        return;
    rcnctr1.StartupMonitor();
    // Without an owner, the notice is a top-level window of its own.
    CreateProcessForm(nullptr);
}

void THiddenForm::CreateProcessForm(QWidget* owner) {
    // Only one notice at a time; repeated drops while it shows reuse it.
    if (ProcessForm)
        return;
    auto* form =
        new QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    form->setObjectName(QStringLiteral("ProcessForm"));
    form->setFixedSize(300, 30);
    form->setAutoFillBackground(true);
    QPalette black = form->palette();
    black.setColor(QPalette::Window, Qt::black);
    form->setPalette(black);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(10);
    form->setFont(font);
    // The form's 1-pixel border shows as a black frame around the panel.
    auto* panel = new QLabel(QStringLiteral("电脑网络已断开，请检查网络！正在重连......"), form);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(1, 1, 298, 28);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, QColor(224, 229, 233));
    grey.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(grey);
    if (QScreen* s = screen())
        form->move(s->geometry().center() - form->rect().center());
    ProcessForm = form;
    form->show();
}

void THiddenForm::rcnctr1NeedReconnect(TReconnector*, bool& reconnect, bool& relogin) {
    // A reconnect and a fresh login are always asked for.
    reconnect = true;
    relogin = true;
}

void THiddenForm::rcnctr1ReconnectSuccess(TReconnector*) {
    rcnctr1.StopMonitor();
    delete ProcessForm.data();
    // Reset so that the next drop makes a new notice.
    ProcessForm = nullptr;
}
