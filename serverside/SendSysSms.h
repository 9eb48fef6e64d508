#pragma once
#include <QString>

class TQBParcel;

namespace qbserver {
class ServerDatabase;
struct ServerSettings;
}  // namespace qbserver

namespace serverside {

// The table the plug-in writes, created by the first schema step.
QString SmsOutboxTableSql();

// "SendSysSms": the request goes into SmsOutbox with its nine goods and the time, and the answer
// holds ProcessResult True and the row's SmsId. Sending lies outside this server. The outbox keeps
// the gateway account but never its password (the column SmsPassword stays NULL); all nine goods
// must still be there.
bool SendSysSms(qbserver::ServerDatabase& db, const qbserver::ServerSettings& settings,
                const TQBParcel& in, TQBParcel* out, QString* error);

}  // namespace serverside
