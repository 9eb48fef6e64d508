// The exports of the custom-field editor.
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

ROLLCALL_MODULE_EXPORTS(ExtraColumn::TWorkForm, kVariantAttendance)
