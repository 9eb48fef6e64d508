#pragma once
#include <QObject>
#include <QString>

#include "QbExport.h"

class TUserConnection;
class TQBParcel;

// Calls a server-side plug-in ("SendSysSms") with a parcel and receives its answer parcel.
class QB_API TDllPlugin : public QObject {
    Q_OBJECT
public:
    explicit TDllPlugin(QObject* parent = nullptr);

    TUserConnection* UserConnection = nullptr;
    QString TargetNodeId;
    QString TargetDatabaseId;
    int TaskTimeout = 30;  // seconds

    // Waits at most TaskTimeout for the answer. True only when the plug-in reports success; the
    // output parcel then holds the plug-in's goods. False when not connected, on a time-out or
    // when the plug-in refuses.
    bool BinaryRPC(const QString& pluginId, const QString& password, const TQBParcel* input,
                   TQBParcel* output);
    QString LastError() const { return lastError_; }

private:
    QString lastError_;
};
