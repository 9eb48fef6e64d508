#include "RollcallServerSide.h"

#include "ChangeLog.h"
#include "DemoSeed.h"
#include "Schema.h"
#include "SendSysSms.h"
#include "ServerSide.h"

namespace serverside {

void RegisterRollcall(qbserver::ServerSide& side) {
    AddSchemaSteps(side);
    side.AddStartStep(MarkChangeLogRestart);
    side.SetDemoSeed(SeedDemo);
    side.AddPlugin(QStringLiteral("SendSysSms"), SendSysSms);
}

}  // namespace serverside
