#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include "QbExport.h"

class TUserConnection;

// Downloads files that the server offers (modules, the program, update descriptions) block by
// block. DownloadFile blocks its caller but keeps the caller's event loop running, so the GUI
// paints and OnFileTransferProgress arrives (on the caller's thread) while it works.
class QB_API TFileTransfer : public QObject {
    Q_OBJECT
public:
    explicit TFileTransfer(QObject* parent = nullptr);
    ~TFileTransfer() override;

    TUserConnection* UserConnection = nullptr;
    QString TargetNodeId;
    int TaskTimeout = 30;  // seconds, per block
    int ThreadCount = 4;   // kept as a setting: blocks travel one after the other on the session
    int BlockSize = 8192;  // bytes, at most 1 MiB
    bool CompressBlock = false;  // kept as a setting: blocks travel as they are

    // Fetches remoteFile into localFile, from block firstBlock on (the earlier blocks come from
    // the partial file "<localFile>.part" of an interrupted download). The data is checked
    // against the server's size and SHA-256 before it replaces localFile; True only then.
    bool DownloadFile(const QString& remoteFile, const QString& localFile, int firstBlock = 0);
    QString LastError() const { return lastError_; }

signals:
    void OnFileTransferProgress(TFileTransfer* sender, int maxBlocks, int doneBlocks);

private:
    QString lastError_;
    bool busy_ = false;
};

// A whole small file from the server into memory (update descriptions); False when it is
// missing, larger than maxBytes, or does not match its SHA-256.
QB_API bool QbFetchFile(TUserConnection* connection, const QString& nodeId,
                        const QString& remoteFile, int timeoutSeconds, qint64 maxBytes,
                        QByteArray* data, QString* error);
