// The exports of the customer check-in module.
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

ROLLCALL_MODULE_EXPORTS(Attendance::TWorkForm, kVariantAttendance)
