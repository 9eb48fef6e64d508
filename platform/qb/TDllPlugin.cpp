/*
 * Packs the target node, database, plug-in id, password and the serialized input parcel into one
 * binary-RPC request, then parses the reply body as a parcel; each failure sets lastError_, and
 * success clears it.
 */
#include "TDllPlugin.h"

#include "ByteCodec.h"
#include "QbSession.h"
#include "QbWire.h"
#include "TQBParcel.h"

TDllPlugin::TDllPlugin(QObject* parent) : QObject(parent) {}

bool TDllPlugin::BinaryRPC(const QString& pluginId, const QString& password, const TQBParcel* input,
                           TQBParcel* output) {
    if (!input) {
        lastError_ = QStringLiteral("no input parcel given");
        return false;
    }
    ByteWriter w;
    w.text(TargetNodeId);
    w.text(TargetDatabaseId);
    w.text(pluginId);
    w.text(password);
    w.bytes(input->Serialize());
    const QbSession::Reply r = QbCall(UserConnection, qbwire::OpBinaryRpc, w.data(), TaskTimeout);
    if (!r.ok) {
        lastError_ = r.error;
        return false;
    }
    ByteReader in(r.body);
    TQBParcel answer;
    if (!answer.Deserialize(in.bytes())) {
        lastError_ = QStringLiteral("malformed plug-in answer");
        return false;
    }
    // Output is replaced only after the reply parsed, and a null output still answers True.
    if (output)
        *output = answer;
    lastError_.clear();
    return true;
}
