// The exports of the parameter editor stand-in.
#include "ConfigForm.h"
#include "ModuleTemplate.h"

ROLLCALL_MODULE_EXPORTS(config::TWorkForm, kVariantMeeting)
