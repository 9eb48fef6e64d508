// The exports of the badge module.
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

ROLLCALL_MODULE_EXPORTS(Badges::TWorkForm, kVariantSwipe)
