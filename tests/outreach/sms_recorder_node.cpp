// qbnode for the bulk SMS tests: rollcall's server side as it is, with "SendSysSms" also writing
// every goods of each call, in the order it came, into the table SmsGoodsLog. So a test sees what
// the module sent, the gateway password included, which the outbox never keeps.
#include "QbnodeMain.h"
#include "RollcallServerSide.h"
#include "SendSysSms.h"
#include "ServerDatabase.h"
#include "ServerSide.h"
#include "TQBParcel.h"

namespace {

bool recordingSendSysSms(qbserver::ServerDatabase& db, const qbserver::ServerSettings& settings,
                         const TQBParcel& in, TQBParcel* out, QString* error) {
    if (!db.Execute(
            QStringLiteral("CREATE TABLE IF NOT EXISTS SmsGoodsLog (ID INTEGER PRIMARY KEY, "
                           "Call INTEGER, Position INTEGER, Name TEXT, Type INTEGER, "
                           "Direction INTEGER, Value TEXT)"),
            nullptr, error))
        return false;
    if (!serverside::SendSysSms(db, settings, in, out, error))
        return false;
    const qint64 call = out->GetIntegerGoods(QStringLiteral("SmsId"));
    for (int i = 0; i < in.GoodsCount(); ++i) {
        const TGoods& g = in.GoodsAt(i);
        const qbserver::NamedRow row = {{QStringLiteral("Call"), call},
                                        {QStringLiteral("Position"), qint64(i + 1)},
                                        {QStringLiteral("Name"), g.name},
                                        {QStringLiteral("Type"), qint64(g.type)},
                                        {QStringLiteral("Direction"), qint64(g.direction)},
                                        {QStringLiteral("Value"), g.value.toString()}};
        if (!db.AppendRecord(QStringLiteral("SmsGoodsLog"), row, nullptr, error))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qbserver::ServerSide side;
    serverside::RegisterRollcall(side);
    side.AddPlugin(QStringLiteral("SendSysSms"), recordingSendSysSms);
    return qbserver::QbnodeMain(argc, argv, side);
}
