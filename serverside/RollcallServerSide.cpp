#include "RollcallServerSide.h"

#include <QJsonObject>

#include "DemoSeed.h"
#include "Schema.h"
#include "SendSysSms.h"
#include "ServerSide.h"

namespace serverside {

void RegisterRollcall(qbserver::ServerSide& side) {
    AddSchemaSteps(side);
    side.SetDemoSeed(SeedDemo);
    side.AddPlugin(QStringLiteral("SendSysSms"), SendSysSms);
    side.SetInitSettings(
        [](QJsonObject& settings) { settings.insert(QLatin1String("OutboxKey"), NewOutboxKey()); });
}

}  // namespace serverside
