// The exports of the attendee list.
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

ROLLCALL_MODULE_EXPORTS(Roster::TWorkForm, kVariantRoster)
