#pragma once
#include <QObject>
#include <QString>

#include "QbExport.h"

class TUserConnection;
class TClientDataSet;

// Reads what the server publishes to clients: the module lists, by name.
class QB_API TRemotePublish : public QObject {
    Q_OBJECT
public:
    explicit TRemotePublish(QObject* parent = nullptr);

    TUserConnection* UserConn = nullptr;
    QString TargetNodeId;
    int TaskTimeout = 30;  // seconds

    // The list's rows ("ModuleFileName", "ModuleType", "ModuleVersion") into the dataset; False
    // when the list is unknown or the server cannot be reached (the dataset is left as it was).
    bool FetchModuleList(const QString& listName, TClientDataSet* dataset);
    QString LastError() const { return lastError_; }

private:
    QString lastError_;
};
