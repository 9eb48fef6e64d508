/*
 * Sends the target node id and the list name as one FetchModuleList call over the user connection
 * and loads the byte block of the reply into the caller's dataset; lastError_ keeps the reason for
 * any failure.
 */
#include "TRemotePublish.h"

#include "ByteCodec.h"
#include "QbSession.h"
#include "QbWire.h"
#include "TClientDataSet.h"

TRemotePublish::TRemotePublish(QObject* parent) : QObject(parent) {}

bool TRemotePublish::FetchModuleList(const QString& listName, TClientDataSet* dataset) {
    if (!dataset) {
        lastError_ = QStringLiteral("no dataset given");
        return false;
    }
    ByteWriter w;
    w.text(TargetNodeId);
    w.text(listName);
    const QbSession::Reply r = QbCall(UserConn, qbwire::OpFetchModuleList, w.data(), TaskTimeout);
    if (!r.ok) {
        lastError_ = r.error;
        return false;
    }
    ByteReader in(r.body);
    if (!dataset->Deserialize(in.bytes(), &lastError_))
        return false;
    lastError_.clear();
    return true;
}
