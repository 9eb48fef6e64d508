#pragma once
// The export template every module is built on: the seven exports written once, a module's
// differences given as a TModuleVariant (ModuleVariant.h). A module defines its form class and
// emits its exports with one line at namespace scope:
//
//     ROLLCALL_MODULE_EXPORTS(Swipe::TWorkForm, kVariantSwipe)
//
// The form class derives from TWorkFormBase and has a default constructor.
//
// Per loaded library (this code is compiled into each module with hidden symbols): a table of
// open forms with ids that only grow during one load, and one re-entrant lock held for the
// whole of every export but DllFormInit, a modal display included. Loading the library starts
// with an empty table; unloading it frees every open form and its output parcel. DllFormFree
// answers false, and keeps the form, while the form's CanFree() answers false.
#include <cstdint>

#include "ModuleExports.h"
#include "ModuleVariant.h"
#include "TWorkFormBase.h"

namespace ModuleTemplate {
using FormFactory = TWorkFormBase* (*)();

bool Init(const TModuleVariant& variant, QCoreApplication* application, QScreen* screen,
          TUserConnection* connection);
int32_t Create(FormFactory factory);
bool ShowModal(const TModuleVariant& variant, int32_t id, TQBParcel* input, void** block);
bool Show(const TModuleVariant& variant, int32_t id, TQBParcel* input);
bool Dock(int32_t id, TQBParcel* input);
bool Hide(int32_t id);
bool Free(int32_t id);

// What DllFormInit was given, for the module's own code (nullptr before it ran).
QCoreApplication* Application();
QScreen* Screen();
TUserConnection* Connection();
}  // namespace ModuleTemplate

#define ROLLCALL_MODULE_EXPORTS(FormClass, Variant)                                       \
    static TWorkFormBase* rollcallNewWorkForm() {                                         \
        return new FormClass();                                                           \
    }                                                                                     \
    extern "C" QB_API bool DllFormInit(QCoreApplication* application, QScreen* screen,    \
                                       TUserConnection* connection) {                     \
        return ModuleTemplate::Init(Variant, application, screen, connection);            \
    }                                                                                     \
    extern "C" QB_API int32_t DllFormCreate() {                                           \
        return ModuleTemplate::Create(rollcallNewWorkForm);                               \
    }                                                                                     \
    extern "C" QB_API bool DllFormShowModal(int32_t id, TQBParcel* input, void** block) { \
        return ModuleTemplate::ShowModal(Variant, id, input, block);                      \
    }                                                                                     \
    extern "C" QB_API bool DllFormShow(int32_t id, TQBParcel* input) {                    \
        return ModuleTemplate::Show(Variant, id, input);                                  \
    }                                                                                     \
    extern "C" QB_API bool DllFormDock(int32_t id, TQBParcel* input) {                    \
        return ModuleTemplate::Dock(id, input);                                           \
    }                                                                                     \
    extern "C" QB_API bool DllFormHide(int32_t id) {                                      \
        return ModuleTemplate::Hide(id);                                                  \
    }                                                                                     \
    extern "C" QB_API bool DllFormFree(int32_t id) {                                      \
        return ModuleTemplate::Free(id);                                                  \
    }
