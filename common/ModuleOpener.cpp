/*
 * Opens another module's form from within a module. The module file is found beside the program,
 * mounted with the host's application and screen, its input parcel cleared and filled, and then
 * the form is shown modally or docked. A modal open mounts, shows, frees and unloads within one
 * call. A docked open leaves the module mounted, and dockedId links it to the next OpenDocked or
 * CloseDocked, which frees the form and unloads the module.
 */
#include "ModuleOpener.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "ModuleTemplate.h"
#include "TQBClientModule.h"
#include "TQBParcel.h"

namespace ModuleOpener {
namespace {

// Unloads the module on every way out: an exception from the opened module reaches the caller
// with the module already gone.
struct DismountGuard {
    TQBClientModule* module;
    ~DismountGuard() { module->Dismount(); }
};

bool mount(TQBClientModule& module, const QString& name, TUserConnection* connection,
           const FillGoods& fill) {
    module.ModuleFile = ModuleFilePath(name);
    module.UserConnection = connection;
    if (!module.Mount(HostApplication(), HostScreen()))
        return false;
    // Cleared after Mount so that goods from an earlier use of the same component never reach this
    // form, and fill adds only the caller's goods.
    module.InParcel()->Clear();
    if (fill)
        fill(module.InParcel());
    return true;
}

}  // namespace

QString ProgramFilePath(const QString& name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// For the name Swipe this gives "<program folder>/modules/Swipe.dll".
QString ModuleFilePath(const QString& name) {
    return ProgramFilePath(QStringLiteral("modules/") + name + QStringLiteral(".dll"));
}

QCoreApplication* HostApplication() {
    QCoreApplication* application = ModuleTemplate::Application();
    return application ? application : QCoreApplication::instance();
}

QScreen* HostScreen() {
    QScreen* screen = ModuleTemplate::Screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

bool OpenModal(TQBClientModule& module, const QString& name, TUserConnection* connection,
               QWidget* parent, const FillGoods& fill) {
    // Declared before mount, so that a failed mount, a false display and an exception all end with
    // the module unloaded.
    DismountGuard unload{&module};
    if (!mount(module, name, connection, fill))
        return false;
    const int id = module.FormCreate();
    const bool shown = module.FormShowModal(id, parent);
    // The form is freed before the guard unloads the module. FormFree's answer is ignored, so the
    // result depends on the modal display alone.
    module.FormFree(id);
    return shown;
}

bool OpenDocked(TQBClientModule& module, const QString& name, TUserConnection* connection,
                QWidget* panel, int& dockedId, const FillGoods& fill) {
    // Any form docked earlier through this component is freed first. dockedId becomes -1 even when
    // that close was refused, so a failed mount leaves no stale id behind.
    CloseDocked(module, dockedId);
    dockedId = -1;
    if (!mount(module, name, connection, fill))
        return false;
    // The module stays loaded whatever follows: the next dock or CloseDocked unloads it.
    dockedId = module.FormCreate();
    return module.FormDock(dockedId, panel);
}

bool CloseDocked(TQBClientModule& module, int& dockedId) {
    // A refused FormFree keeps dockedId and leaves the module mounted, so a later call can try
    // again.
    if (dockedId == -1 || !module.FormFree(dockedId))
        return false;
    dockedId = -1;
    module.Dismount();
    return true;
}

}  // namespace ModuleOpener
