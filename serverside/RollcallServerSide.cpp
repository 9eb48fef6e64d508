/*
 * RegisterRollcall hands the server core rollcall's numbered schema steps, a start step that
 * writes a "read everything" change-log entry, ownership of ChryLog and MeetingCounts, the demo
 * seed, and the SendSysSms plug-in.
 */
#include "RollcallServerSide.h"

#include "ChangeLog.h"
#include "DemoSeed.h"
#include "MeetingCounts.h"
#include "Schema.h"
#include "SendSysSms.h"
#include "ServerSide.h"

namespace serverside {

void RegisterRollcall(qbserver::ServerSide& side) {
    AddSchemaSteps(side);
    side.AddStartStep(QStringLiteral("the change log asks every desk for a whole read"),
                      MarkChangeLogRestart);
    KeepChangeLog(side);
    KeepMeetingCounts(side);
    side.SetDemoSeed(SeedDemo);
    side.AddPlugin(QStringLiteral("SendSysSms"), SendSysSms);
}

}  // namespace serverside
