#include "ModuleTemplate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <limits>
#include <stdexcept>

#include "MemoryBlock.h"
#include "ModuleFormTable.h"
#include "TQBParcel.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// The widget at an address taken from a parcel, or nullptr when no live widget is there: a
// stale or forged address is never dereferenced.
QWidget* liveWidgetAt(qint64 address) {
    if (address == 0)
        return nullptr;
    auto* candidate = reinterpret_cast<QWidget*>(quintptr(address));
    return QApplication::allWidgets().contains(candidate) ? candidate : nullptr;
}

// The live form of an id, or nullptr.
TWorkFormBase* formOf(int32_t id) {
    TFormEntry* entry = ModuleState().Find(id);
    return entry ? entry->Form.data() : nullptr;
}

void applyCaption(CaptionRule rule, TWorkFormBase* form, const TQBParcel& input) {
    const QString caption = QStringLiteral("FormCaption");
    if (rule == CaptionRule::AlwaysFromGoods ||
        (rule == CaptionRule::FromGoodsWhenPresent && input.GoodsExists(caption)))
        form->setWindowTitle(input.GetAnsiStringGoods(caption));
}

void applyWindowState(WindowStateRule rule, TWorkFormBase* form) {
    const bool maximised = rule == WindowStateRule::MaximisedWhenSizeable && form->IsSizeable();
    form->setWindowState(maximised ? Qt::WindowMaximized : Qt::WindowNoState);
}

void centreOnDesktop(TWorkFormBase* form) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !form->isWindow())
        return;
    const QRect desktop = screen->availableGeometry();
    form->move(desktop.center() - QPoint(form->width() / 2, form->height() / 2));
}

// Ends a modal display's use of the parent form also when an exception leaves it.
struct ParentFormReset {
    QPointer<TWorkFormBase> form;
    bool embedded;
    ~ParentFormReset() {
        if (!form)
            return;
        form->ParentForm = nullptr;
        if (embedded)
            form->setParent(nullptr, Qt::Window);
    }
};
}  // namespace

namespace ModuleTemplate {

bool Init(const TModuleVariant& variant, QCoreApplication* application, QScreen* screen,
          TUserConnection* connection) {
    TModuleState& s = ModuleState();
    s.Application = application;
    if (variant.OpensGlobalBlock)
        OpenGlobalVar(ApplicationHandleOf(application ? application : QCoreApplication::instance()),
                      variant.GlobalBlockSize);
    s.Screen = screen;
    s.Connection = connection;
    return true;
}

int32_t Create(FormFactory factory) {
    TModuleState& s = ModuleState();
    Guard lock(s.Lock);
    if (s.NextId == std::numeric_limits<int32_t>::max())
        return -1;
    const int32_t id = s.NextId++;
    // Widgets need a QApplication; in any other process creating one would abort.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return -1;
    s.FormTable.push_back(TFormEntry{id, nullptr});
    TWorkFormBase* form = nullptr;
    try {
        form = factory();
        form->hide();
        form->Connection = s.Connection;
        form->InParcel = nullptr;
        form->OutParcel = nullptr;
        TFormEntry* entry = s.Find(id);  // found again: the constructor may have re-entered
        if (!entry)
            throw std::runtime_error("form entry lost");
        entry->Form = form;
        return id;
    } catch (...) {
        delete form;
        s.Remove(id);
        return -1;
    }
}

bool ShowModal(const TModuleVariant& variant, int32_t id, TQBParcel* input, void** block) {
    Guard lock(ModuleState().Lock);
    TWorkFormBase* form = formOf(id);
    if (!form || !input || !block)
        return false;
    form->InParcel = input;
    if (form->OutParcel)
        form->OutParcel->Clear();
    else
        form->OutParcel = new TQBParcel;
    form->ParentForm = liveWidgetAt(input->GetIntegerGoods(QStringLiteral("ParentFormPtr")));
    applyCaption(variant.ModalCaption, form, *input);
    const bool embed = input->GetBooleanGoods(QStringLiteral("InActiveForm")) && form->ParentForm;
    ParentFormReset reset{form, embed};
    if (embed) {
        form->setParent(form->ParentForm);
        form->raise();
    }
    centreOnDesktop(form);
    applyWindowState(variant.ModalWindowState, form);
    QPointer<TWorkFormBase> alive(form);
    form->RunModal();
    // Freed during its own display: there is no output parcel to hand back.
    if (!alive)
        return false;
    *block = Parcel2Mem(form->OutParcel);
    return true;
}

bool Show(const TModuleVariant& variant, int32_t id, TQBParcel* input) {
    Guard lock(ModuleState().Lock);
    TWorkFormBase* form = formOf(id);
    if (!form || !input)
        return false;
    form->InParcel = input;
    delete form->OutParcel;
    form->OutParcel = nullptr;
    applyCaption(variant.ShowCaption, form, *input);
    centreOnDesktop(form);  // before the state: moving a window ends its maximised state
    applyWindowState(variant.ShowWindowState, form);
    if (form->isHidden())
        form->FormShow();
    form->show();
    return true;
}

bool Dock(int32_t id, TQBParcel* input) {
    Guard lock(ModuleState().Lock);
    TWorkFormBase* form = formOf(id);
    if (!form || !input || !form->isHidden())
        return false;
    QWidget* panel = liveWidgetAt(input->GetIntegerGoods(QStringLiteral("DockPanelPtr")));
    if (!panel || panel == form || form->isAncestorOf(panel))
        return false;
    form->InParcel = input;
    delete form->OutParcel;
    form->OutParcel = nullptr;
    form->DockInto(panel);
    form->FormShow();
    form->show();
    return true;
}

bool Hide(int32_t id) {
    Guard lock(ModuleState().Lock);
    TWorkFormBase* form = formOf(id);
    if (!form)
        return false;
    form->hide();
    return true;
}

bool Free(int32_t id) {
    TModuleState& s = ModuleState();
    Guard lock(s.Lock);
    TFormEntry* entry = s.Find(id);
    if (!entry)
        return false;
    if (entry->Form && !entry->Form->CanFree())
        return false;
    // Hidden first: a hide handler that throws leaves the entry and the form as they were.
    if (entry->Form)
        entry->Form->hide();
    // The form may already be gone with the panel it was docked into: the entry still goes.
    QPointer<TWorkFormBase> form;
    if (TFormEntry* again = s.Find(id))
        form = again->Form;  // looked up again: hide may re-enter
    s.Remove(id);
    delete form.data();  // frees its OutParcel too
    return true;
}

QCoreApplication* Application() {
    return ModuleState().Application;
}
QScreen* Screen() {
    return ModuleState().Screen;
}
TUserConnection* Connection() {
    return ModuleState().Connection;
}

}  // namespace ModuleTemplate
