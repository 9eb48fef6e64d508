// The exports of the category module.
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

ROLLCALL_MODULE_EXPORTS(Department::TWorkForm, kVariantMeeting)
