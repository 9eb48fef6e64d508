// The exports of the card check-in module.
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

ROLLCALL_MODULE_EXPORTS(Swipe::TWorkForm, kVariantSwipe)
