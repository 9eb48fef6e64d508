// The exports of the attendee editor.
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

ROLLCALL_MODULE_EXPORTS(Intake::TWorkForm, kVariantSwipe)
