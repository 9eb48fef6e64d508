// The stand-in for a task module: only "LocalProcess", which reports its runs as "shows" and its
// goods as every stand-in does (StandInReport.h), and raises when the setting "show" is "raise".
#include <QCoreApplication>

#include "ModuleExports.h"
#include "QBException.h"
#include "StandInReport.h"

extern "C" QB_API bool LocalProcess(TQBParcel* input, void** block) {
    StandIn::recordShow(input, QString(), QString());
    if (StandIn::readJson(StandIn::kSettings).value(QStringLiteral("show")).toString() ==
        QLatin1String("raise"))
        throw EQBException(QStringLiteral("任务失败"));
    *block = nullptr;
    return true;
}
