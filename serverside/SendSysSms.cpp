/*
 * Provides the SmsOutbox table, whose CREATE statement schema step 1 embeds, and the SendSysSms
 * plug-in that queues a message in it. The plug-in copies nine named goods from the request parcel
 * into a new outbox row. It answers with ProcessResult and the new row's key.
 */
#include "SendSysSms.h"

#include "Schema.h"
#include "ServerDatabase.h"
#include "ServerSettings.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"

namespace serverside {

using qbserver::NamedRow;
using qbserver::NamedValue;

namespace {
// The names serve both as parcel goods and as SmsOutbox column names.
const char* const kSmsGoods[] = {"databaseid",  "SmsAccount", "SmsPassword", "SmsTel", "SmsNr",
                                 "SmsSendTime", "CardId",     "Name",        "shpNo"};
}

QString SmsOutboxTableSql() {
    return QStringLiteral(R"SQL(
CREATE TABLE SmsOutbox (
  ID INTEGER PRIMARY KEY,
  databaseid VARCHAR(50) COLLATE NOCASE,
  SmsAccount VARCHAR(50) COLLATE NOCASE,
  SmsPassword VARCHAR(200) COLLATE NOCASE,
  SmsTel VARCHAR(2000) COLLATE NOCASE,
  SmsNr VARCHAR(2000) COLLATE NOCASE,
  SmsSendTime VARCHAR(30) COLLATE NOCASE,
  CardId VARCHAR(50) COLLATE NOCASE,
  Name VARCHAR(50) COLLATE NOCASE,
  shpNo VARCHAR(50) COLLATE NOCASE,
  CreateTime DATETIME DEFAULT %1
);
)SQL")
        .arg(QLatin1String(kLocalNow));
}

// Every goods item is required. If any is missing, the call fails before anything is written. The
// values are stored as text.
bool SendSysSms(qbserver::ServerDatabase& db, const qbserver::ServerSettings& /*settings*/,
                const TQBParcel& in, TQBParcel* out, QString* error) {
    NamedRow row;
    for (const char* name : kSmsGoods) {
        const TGoods* g = in.FindGoods(QLatin1String(name));
        if (!g) {
            if (error)
                *error = QStringLiteral("SendSysSms: the goods \"%1\" is missing")
                             .arg(QLatin1String(name));
            return false;
        }
        // The gateway password is never kept: its column stays NULL. The sender finds it with the
        // account in the settings row.
        if (qstrcmp(name, "SmsPassword") == 0)
            continue;
        row.push_back(NamedValue{QLatin1String(name), g->value.toString()});
    }
    if (!db.AppendRecord(QStringLiteral("SmsOutbox"), row, nullptr, error))
        return false;
    TClientDataSet id;
    // last_insert_rowid() returns the key of the latest insert on this connection, which here is
    // the outbox row just appended.
    if (!db.ReadDataset(QStringLiteral("select last_insert_rowid() as id"), &id, error))
        return false;
    out->PutBooleanGoods(QStringLiteral("ProcessResult"), true, 2);
    out->PutIntegerGoods(QStringLiteral("SmsId"), id.Fields(0)->AsLargeInt(), 2);
    return true;
}

}  // namespace serverside
