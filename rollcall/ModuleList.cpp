/*
 * Reads the server's module list into plain rows, then walks them once. The walk finds which local
 * module files are missing or older than the server's, and where the updater, login and main
 * control modules live under appPath's modules folder.
 */
#include "ModuleList.h"

#include <QFileInfo>

#include "QbRoutines.h"
#include "TClientDataSet.h"

std::vector<TModuleRow> ReadModuleRows(TClientDataSet* list) {
    std::vector<TModuleRow> rows;
    if (!list || !list->Active())
        return rows;
    TField* name = list->FieldByName(QStringLiteral("ModuleFileName"));
    TField* type = list->FieldByName(QStringLiteral("ModuleType"));
    TField* version = list->FieldByName(QStringLiteral("ModuleVersion"));
    // Moves the data set's own cursor, which ends at Eof.
    for (list->First(); !list->Eof(); list->Next())
        rows.push_back({name->AsString(), type->AsInteger(), version->AsString()});
    return rows;
}

QString ModuleLocalPath(const QString& appPath, const QString& serverName) {
    QString name = serverName.trimmed();
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    // appPath is joined as it stands, so it must end with a separator: "/app/" and " lib\Login.so
    // " give "/app/modules/Login.so".
    return appPath + QStringLiteral("modules/") + name;
}

bool ModuleOutdated(const QString& localPath, const QString& serverVersion) {
    if (!QFileInfo(localPath).isFile())
        return true;
    return GetFileVersion(localPath) < serverVersion.trimmed();
}

TModuleScan ScanModuleList(const std::vector<TModuleRow>& rows, const QString& appPath) {
    TModuleScan scan;
    for (const TModuleRow& row : rows) {
        const QString name = row.FileName.trimmed();
        const QString local = ModuleLocalPath(appPath, name);
        if (ModuleOutdated(local, row.Version)) {
            // An outdated updater only sets the flag; it never enters Outdated.
            if (row.Type == mkUpdater)
                scan.UpdaterOutdated = true;
            else
                scan.Outdated.append(name);
        }
        // A kind seen twice keeps the paths of its last row; rows of other kinds add nothing here.
        switch (row.Type) {
            case mkUpdater:
                scan.UpdaterLocal = local;
                scan.UpdaterServer = name;
                break;
            case mkLogin:
                scan.LoginPath = local;
                break;
            case mkMainControl:
                scan.MainPath = local;
                break;
            default:
                break;
        }
    }
    return scan;
}
