#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class TClientDataSet;

// The kinds of module in the server's module list ("ModuleType"); any other value is an
// ordinary module that is only kept up to date.
enum ModuleKind {
    mkUpdater = 3,
    mkLogin = 4,
    mkMainControl = 5,
    mkTask = 6,
    mkResident = 7,
    mkComServer = 8,
};

// One row of the module list, as the server sent it (not yet trimmed).
struct TModuleRow {
    QString FileName;
    int Type = 0;
    QString Version;
};

// The rows of the list, first to last. Throws EDatabaseError when a column is missing.
std::vector<TModuleRow> ReadModuleRows(TClientDataSet* list);

// The local file of a server name: appPath + "modules/" + the last path component of the trimmed
// name (a folder part may use "/" or "\").
QString ModuleLocalPath(const QString& appPath, const QString& serverName);

// True when the local file is missing or its version text sorts below the trimmed server
// version. Versions compare as plain text, so "1.0.0.10" sorts below "1.0.0.9".
bool ModuleOutdated(const QString& localPath, const QString& serverVersion);

// What the update step needs from one walk of the list.
struct TModuleScan {
    QStringList Outdated;  // trimmed server names of outdated modules other than the updater
    bool UpdaterOutdated = false;
    QString UpdaterLocal;   // local file of the last updater row
    QString UpdaterServer;  // its trimmed server name
    QString LoginPath;      // local file of the last login row
    QString MainPath;       // local file of the last main control row
};

TModuleScan ScanModuleList(const std::vector<TModuleRow>& rows, const QString& appPath);
