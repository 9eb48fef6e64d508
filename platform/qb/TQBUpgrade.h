#pragma once
#include <QObject>
#include <QString>

#include "QbExport.h"

class TUserConnection;

// The program's self-update. StartUpgrade fetches the update description ConfigFile
// ("upgradefiles\<program>.uvf": JSON with an array "ModuleList" of objects with "FileName",
// "FileType" and "FileVersion") from the target node and reports each entry, in order, through
// OnCheckModule. ReplaceSelf hands a downloaded program file over: it writes the restart script
// "qbapp_restart.sh" into the program's private temporary folder (GetWinTempDir; wait for this
// process to end, delete the program file until that succeeds, copy the download over it, delete
// the download, start the program again), fires BeforeRestart, starts the script in the background
// and ends the application.
class QB_API TQBUpgrade : public QObject {
    Q_OBJECT
public:
    explicit TQBUpgrade(QObject* parent = nullptr);

    TUserConnection* UserConn = nullptr;
    int TaskTimeout = 30;  // seconds
    QString ConfigFile;
    QString TargetNodeId;
    QString ProgramFile;               // the file to replace; empty: the running program
    bool TerminateApplication = true;  // off: neither wait for nor end this process (tests)

    // False when the description cannot be fetched or read; nothing is reported then.
    bool StartUpgrade();
    // Writes the restart script for newFile ahead of ReplaceSelf, so that a caller learns that
    // no restart is possible before it stops anything. False, with LastError, when it cannot.
    bool PrepareRestart(const QString& newFile);
    bool ReplaceSelf(const QString& newFile);
    QString RestartScript() const { return restartScript_; }
    QString LastError() const { return lastError_; }

signals:
    void OnCheckModule(TQBUpgrade* sender, const QString& fileType, const QString& fileName,
                       const QString& fileVersion);
    void BeforeRestart(TQBUpgrade* sender);

private:
    QString lastError_;
    QString restartScript_;
    QString preparedFor_;  // the file the written script installs, until ReplaceSelf uses it
};
