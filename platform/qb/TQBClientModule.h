#pragma once
#include <QObject>
#include <QString>
#include <memory>

#include "QbExport.h"
#include "TUserConnection.h"

class QCoreApplication;
class QScreen;
class QWidget;
class TQBParcel;

// Loads one plug-in module and drives its seven exports (ModuleExports.h). Typical use:
// set ModuleFile and UserConnection, Mount, fill InParcel, FormCreate, one of FormShowModal /
// FormShow / FormDock, later FormFree, Dismount.
//
// Errors are values: every call on an unmounted component, an unknown id or -1 answers
// false / -1 and LastError() says why. A module file whose version marker names another binary
// interface than this program's (ModuleInterface.h), or none, is never loaded: Mount and
// ExecuteTask answer false, LastError() gives the reason and a line goes to the client log. An
// exception that a module lets pass reaches the caller as a copy owned by this library (EOSError,
// EDatabaseError or EQBException, keeping the class name and message), so the caller may unload the
// module while handling it.
class QB_API TQBClientModule : public QObject {
    Q_OBJECT
public:
    explicit TQBClientModule(QObject* parent = nullptr);
    ~TQBClientModule() override;  // dismounts

    QString ModuleFile;                         // path of the library; used by Mount
    TUserConnection* UserConnection = nullptr;  // handed to DllFormInit and to task modules
    bool InActiveForm = false;                  // put as "InActiveForm" in every show call

    // Loads ModuleFile (dismounting first if mounted), binds the exports and calls DllFormInit.
    // False, with the library unloaded again, when it cannot be loaded, has no DllFormInit or
    // DllFormInit answers false. An exception from DllFormInit passes after the unload.
    bool Mount(QCoreApplication* application, QScreen* screen);
    // Flushes posted deferred deletes (module widgets must be gone first) and unloads.
    void Dismount();
    bool Mounted() const;

    int FormCreate();
    // Puts "ParentFormPtr" (the parent's address, 0 for none) and "InActiveForm". On true the
    // output parcel is replaced by the one the module returned; false leaves it as it was.
    bool FormShowModal(int id, QWidget* parentForm);
    bool FormShow(int id);
    // Puts "DockPanelPtr" and "InActiveForm".
    bool FormDock(int id, QWidget* panel);
    bool FormHide(int id);
    bool FormFree(int id);

    // Runs a task module once: loads moduleFile, binds "LocalProcess", puts the Integer goods
    // "UserConnAddr" (address of UserConnection) and "ApplicationHandle" into the input parcel
    // (which keeps its other goods), calls it and unloads it. A returned block replaces the
    // output parcel and is freed. Answers LocalProcess's result; false when the library cannot
    // be loaded or has no "LocalProcess" (then nothing is called). Independent of Mount.
    bool ExecuteTask(const QString& moduleFile, quint32 applicationHandle);

    // The component owns both parcels; they live as long as the component.
    TQBParcel* InParcel() const;
    TQBParcel* OutParcel() const;

    QString LastError() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
