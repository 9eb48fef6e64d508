#pragma once
// One way for a module to open another: the module file by name, mount, fill the input
// parcel, create the form, show it modally or dock it, and free and unload it when done. The
// caller keeps the component (the name its form gives it) and its own error report: an
// exception that the opened module lets pass reaches the caller after the module is unloaded.
#include <QString>
#include <functional>

class QCoreApplication;
class QScreen;
class QWidget;
class TQBClientModule;
class TQBParcel;
class TUserConnection;

namespace ModuleOpener {

// Puts the input goods of the module being opened; the parcel has been cleared before.
using FillGoods = std::function<void(TQBParcel* input)>;

// A file beside the running program.
QString ProgramFilePath(const QString& name);
// Where a module file lies: "<program folder>/modules/<name>.dll".
QString ModuleFilePath(const QString& name);

// What DllFormInit gave this module, or this process's own application and primary screen when
// the code runs outside a loaded module (a host program, a test linking the form library).
QCoreApplication* HostApplication();
QScreen* HostScreen();

// Opens the module <name> modally over parent and unloads it again. False when it could not be
// mounted or its modal display answered false; on true module.OutParcel() holds the form's
// output goods until the component is used again.
bool OpenModal(TQBClientModule& module, const QString& name, TUserConnection* connection,
               QWidget* parent, const FillGoods& fill = {});

// Docks the form of the module <name> into panel, after freeing the form docked through this
// component before (dockedId; see CloseDocked). The new form's id goes into dockedId (-1 when
// none could be made). Once mounted, the module stays loaded also when the form cannot be made
// or docked: the next OpenDocked or CloseDocked unloads it.
bool OpenDocked(TQBClientModule& module, const QString& name, TUserConnection* connection,
                QWidget* panel, int& dockedId, const FillGoods& fill = {});

// Frees the docked form and unloads its module; dockedId becomes -1. Nothing happens, and the
// answer is false, for -1 or when the module refuses to free the form.
bool CloseDocked(TQBClientModule& module, int& dockedId);

}  // namespace ModuleOpener
