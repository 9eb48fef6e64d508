// The exports of the main window module.
#include "ModuleTemplate.h"
#include "WorkFormUnit.h"

ROLLCALL_MODULE_EXPORTS(Main::TWorkForm, kVariantMain)
