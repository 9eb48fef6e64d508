// The exports of the photo-and-signature check-in module.
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

ROLLCALL_MODULE_EXPORTS(SnapCheck::TWorkForm, kVariantAttendance)
