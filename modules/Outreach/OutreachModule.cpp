// The exports of the bulk SMS module. DllFormFree refuses while the form sends: the send runs in
// the form's own code, which must not be freed or unloaded under it.
#include "ModuleFormTable.h"
#include "ModuleTemplate.h"
#include "WorkFormUnit1.h"

namespace {

bool formIsSending(int32_t id) {
    std::lock_guard<std::recursive_mutex> lock(ModuleState().Lock);
    const TFormEntry* entry = ModuleState().Find(id);
    const auto* form =
        entry ? qobject_cast<const Outreach::TWorkForm*>(entry->Form.data()) : nullptr;
    return form && form->Sending();
}

TWorkFormBase* newWorkForm() {
    return new Outreach::TWorkForm();
}

}  // namespace

extern "C" QB_API bool DllFormInit(QCoreApplication* application, QScreen* screen,
                                   TUserConnection* connection) {
    return ModuleTemplate::Init(kVariantRoster, application, screen, connection);
}
extern "C" QB_API int32_t DllFormCreate() {
    return ModuleTemplate::Create(newWorkForm);
}
extern "C" QB_API bool DllFormShowModal(int32_t id, TQBParcel* input, void** block) {
    return ModuleTemplate::ShowModal(kVariantRoster, id, input, block);
}
extern "C" QB_API bool DllFormShow(int32_t id, TQBParcel* input) {
    return ModuleTemplate::Show(kVariantRoster, id, input);
}
extern "C" QB_API bool DllFormDock(int32_t id, TQBParcel* input) {
    return ModuleTemplate::Dock(id, input);
}
extern "C" QB_API bool DllFormHide(int32_t id) {
    return ModuleTemplate::Hide(id);
}
extern "C" QB_API bool DllFormFree(int32_t id) {
    return !formIsSending(id) && ModuleTemplate::Free(id);
}
