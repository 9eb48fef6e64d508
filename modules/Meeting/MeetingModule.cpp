// The exports of the meeting module.
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

ROLLCALL_MODULE_EXPORTS(Meeting::TWorkForm, kVariantMeeting)
