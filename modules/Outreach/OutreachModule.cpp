// The exports of the bulk SMS module.
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

ROLLCALL_MODULE_EXPORTS(Outreach::TWorkForm, kVariantRoster)
