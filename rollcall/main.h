#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "MessageBox.h"
#include "ModuleList.h"
#include "ParamFile.h"
#include "TClientDataSet.h"
#include "TFileTransfer.h"
#include "TQBClientModule.h"
#include "TQBUpgrade.h"
#include "TQBWinMessages.h"
#include "TReconnector.h"
#include "TRemotePublish.h"
#include "TUserConnection.h"

class TSysLog;

// The program's hidden main form. It is never shown: a one-shot timer runs the start-up
// sequence (log, parameter file, connection, self-update, module list and updates, login,
// system messages, COM, task and resident modules, the main window module), and afterwards the
// form answers the system messages and watches the connection. Closing it ends the program
// (the entry quits on Closed).
//
// The fields are public, as the form's published state: tests drive the same object the
// program runs and look at it.
class THiddenForm : public QWidget {
    Q_OBJECT
public:
    // programPath: the program file whose folder holds "modules" and "logs" and whose name
    // gives the parameter file and the update description; empty: the running program.
    explicit THiddenForm(const QString& programPath = QString(), QWidget* parent = nullptr);
    ~THiddenForm() override;

    // Components, in the order they are needed (destroyed in reverse).
    TUserConnection UserConn;
    TQBClientModule MainModule;
    TQBClientModule tmpModule;
    QTimer* SysTimer;
    TRemotePublish Publish;
    TClientDataSet Cds;
    TFileTransfer Transfer;
    TQBWinMessages WinMsgs;
    TQBUpgrade Upgrade;
    TReconnector rcnctr1;

    // State.
    QString ProgramPath;  // the program file
    QString AppPath;      // its folder, with a trailing "/"
    QString ParamFile;    // "<program path>.sys"
    QString DataId = QStringLiteral("kelt");
    TConnectionSettings Settings;  // as read in the latest connection attempt
    QString ModuleConfigFile;
    TSysLog* Log = nullptr;
    bool Terminating = false;
    int MainFormId = 0;
    QList<TQBClientModule*> ResidentModules;
    QPointer<QWidget> ProcessForm;  // the reconnect notice while it shows
    quint32 ApplicationHandle;      // WParam of the system messages this program acts on

    // The start-up sequence; runs once.
    void SysTimerTimer();
    // Writes the last line, stops the writer thread, waits for its final flush and forgets it.
    void StopLog();
    // An entry in the client log; dropped once the log is stopped.
    void AddLog(const QString& text);

    void UpgradeCheckModule(TQBUpgrade* sender, const QString& fileType, const QString& fileName,
                            const QString& fileVersion);
    void UpgradeBeforeRestart(TQBUpgrade* sender);
    void TransferFileTransferProgress(TFileTransfer* sender, int maxBlocks, int doneBlocks);
    void WinMsgsMsgArrived(TQBWinMessages* sender, const QString& name, quint32 wParam,
                           quintptr lParam);
    void UserConnDisconnect(TUserConnection* sender);
    void CreateProcessForm(QWidget* owner);
    void rcnctr1NeedReconnect(TReconnector* sender, bool& reconnect, bool& relogin);
    void rcnctr1ReconnectSuccess(TReconnector* sender);

    // A stop asked for from outside the program (SIGINT, SIGTERM or SIGHUP): the orderly stop once
    // the start-up is done; during the start-up the sequence is broken off and the program ends.
    void StopRequested();

    // The display went away and the process ends right after this: the log gets the reason and
    // its last line, and the connection is closed. Nothing is freed (no window can be).
    void DisplayLost(const QString& reason);

    bool IsClosed() const { return closed_; }
    // True once the self-update has handed the program file over for replacement.
    bool SelfReplaced() const { return selfReplaced_; }

    // The application title; the entry sets it before the form is made.
    static const QString kApplicationTitle;

signals:
    void Closed();

protected:
    // Fetches the server's module list into Cds; a test may put a list of its own here.
    virtual bool FetchModuleList();

private:
    void RunSequence();
    void StartupFailed(const QString& className, const QString& message);
    enum class Then { T, S, D };
    // Ends the sequence: the box (when text is given), the log line, then T, S and D in the
    // order given, then the form closes.
    void Halt(const QString& box, const QString& logLine, std::initializer_list<Then> order);
    void CloseForm();
    void Disconnect();

    bool PrepareParamFile();
    bool ConnectServer();
    void SelfUpdate();
    bool UpdateModules(const TModuleScan& scan);
    bool Login(const QString& loginPath);
    void RunModuleKinds(const std::vector<TModuleRow>& rows);
    bool MountMain(const QString& mainPath);
    void StopOrderly();
    void RestartFromCopy();
    // The restart script cannot be written: a box and a log line, and the program runs on.
    void RestartImpossible();
    bool StopMustWait(void (THiddenForm::*stop)());
    void FreeMain();
    bool DownloadWithProgress(const QString& message, const QString& remote, const QString& local);

    bool closed_ = false;
    bool started_ = false;
    bool sequenceDone_ = false;
    int baseLoopLevel_ = 0;  // the event loop level the started program runs in
    bool selfReplaced_ = false;
};
