#include "TQBClientModule.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <cstdlib>
#include <optional>
#include <typeinfo>

#include "MemoryBlock.h"
#include "ModuleExports.h"
#include "ModuleInterface.h"
#include "QBException.h"
#include "QbRoutines.h"
#include "TQBParcel.h"
#include "TQBWinMessages.h"

namespace {
// An exception that came out of a module, copied into this library. The module's own object
// (and maybe its type) lives in the module's code, which may be unloaded before the host has
// finished handling the exception; the copy does not depend on it.
struct ForeignError {
    enum Kind { Base, OS, Database } kind = Base;
    QString className;
    QString message;

    [[noreturn]] void raise() const {
        if (kind == OS)
            throw EOSError(message);
        if (kind == Database)
            throw EDatabaseError(message);
        throw EQBException(message, className);
    }
};

// A copy with its own storage: a QStringLiteral made in a module points into the module's code.
QString deepCopy(const QString& text) {
    return text.isEmpty() ? QString() : QString(text.constData(), text.size());
}

QString demangled(const char* name) {
    if (!name)
        return QStringLiteral("Exception");
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = QString::fromUtf8(status == 0 && plain ? plain : name);
    std::free(plain);
    return result;
}

// Call only inside a catch block.
ForeignError captureCurrent() {
    try {
        throw;
    } catch (const EOSError& e) {
        return {ForeignError::OS, deepCopy(e.ClassName()), deepCopy(e.Message())};
    } catch (const EDatabaseError& e) {
        return {ForeignError::Database, deepCopy(e.ClassName()), deepCopy(e.Message())};
    } catch (const EQBException& e) {
        return {ForeignError::Base, deepCopy(e.ClassName()), deepCopy(e.Message())};
    } catch (const std::exception& e) {
        return {ForeignError::Base, demangled(typeid(e).name()), QString::fromUtf8(e.what())};
    } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        return {ForeignError::Base, demangled(t ? t->name() : nullptr),
                QStringLiteral("Unknown exception")};
    }
}

// Runs a call into a module; an exception leaves as a ForeignError, after the module's own
// exception object has been destroyed.
template <class F>
auto callModule(F&& f, std::optional<ForeignError>* error) -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        *error = captureCurrent();
    }
    return {};
}

// Module widgets are deleted synchronously, but what they posted for deferred deletion must go
// before the code of those objects is unmapped.
void flushDeferredDeletes() {
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The handle the program's system messages carry: the application's "ApplicationHandle"
// property, else the process id (as ApplicationHandleOf in common/UGlobalVar).
quint32 handleOf(const QObject* application) {
    if (!application)
        application = QCoreApplication::instance();
    if (application) {
        bool ok = false;
        const uint handle = application->property("ApplicationHandle").toUInt(&ok);
        if (ok)
            return handle;
    }
    return quint32(QCoreApplication::applicationPid());
}

// Why a module file must not be loaded into this program, or empty when it may. The number is
// read from the file's version marker: a module built against another libqb would overrun its
// objects or miss its symbols, and its code (static constructors included) must not run at all.
QString interfaceMismatch(const QString& file) {
    QString version;
    const int built = GetFileInterface(file, &version);
    if (built == kModuleInterface)
        return {};
    const QString why = version == QLatin1String("0.0.0.0") ? QStringLiteral("没有版本标记")
                        : built < 0 ? QStringLiteral("（版本%1）未注明接口版本").arg(version)
                                    : QStringLiteral("的接口版本为%1").arg(built);
    return QStringLiteral("模块文件%1%2，与本程序的接口版本%3不符，拒绝加载！")
        .arg(file, why)
        .arg(kModuleInterface);
}

// The refusal goes into the client log through the program's log message, from wherever the
// module was to be loaded (the program, or a module opening another).
void logRefusal(const QString& text, quint32 handle) {
    if (!QCoreApplication::instance())
        return;
    TQBWinMessages::PostMessage(QStringLiteral("QBClient_LogMsg"), handle,
                                reinterpret_cast<quintptr>(Str2Mem(QStringLiteral("*** ") + text)));
}

void* openLibrary(const QString& file, quint32 handle, QString* error) {
    if (file.isEmpty()) {
        *error = QStringLiteral("No module file given");
        return nullptr;
    }
    // A missing file is left to dlopen, which names it.
    if (QFileInfo(file).isFile()) {
        const QString refused = interfaceMismatch(file);
        if (!refused.isEmpty()) {
            *error = refused;
            logRefusal(refused, handle);
            return nullptr;
        }
    }
    // An absolute path, so that the dynamic linker's search path never picks another file.
    const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    dlerror();
    void* lib = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        *error = QStringLiteral("Cannot load %1: %2")
                     .arg(file, QString::fromLocal8Bit(why ? why : "unknown error"));
    }
    return lib;
}

template <class Proc>
Proc bind(void* lib, const char* name) {
    return reinterpret_cast<Proc>(dlsym(lib, name));
}
}  // namespace

struct TQBClientModule::Private {
    struct Exports {
        DllFormInitProc init = nullptr;
        DllFormCreateProc create = nullptr;
        DllFormShowModalProc showModal = nullptr;
        DllFormShowProc show = nullptr;
        DllFormDockProc dock = nullptr;
        DllFormHideProc hide = nullptr;
        DllFormFreeProc free = nullptr;
    };
    void* lib = nullptr;
    Exports x;
    TQBParcel in;
    TQBParcel out;
    QString error;

    void unload() {
        if (!lib)
            return;
        flushDeferredDeletes();
        dlclose(lib);
        lib = nullptr;
        x = Exports{};
    }

    // The export when mounted and bound; else records why not.
    template <class Proc>
    Proc ready(Proc proc, const char* name) {
        if (!lib)
            error = QStringLiteral("Module not mounted");
        else if (!proc)
            error = QStringLiteral("Module has no export %1").arg(QLatin1String(name));
        return lib ? proc : nullptr;
    }

    bool answer(bool ok, int id, const char* name) {
        if (!ok)
            error = QStringLiteral("%1 refused form id %2").arg(QLatin1String(name)).arg(id);
        return ok;
    }
};

TQBClientModule::TQBClientModule(QObject* parent) : QObject(parent), d(new Private) {}

TQBClientModule::~TQBClientModule() {
    Dismount();
}

bool TQBClientModule::Mount(QCoreApplication* application, QScreen* screen) {
    Dismount();
    d->error.clear();
    d->lib = openLibrary(ModuleFile, handleOf(application), &d->error);
    if (!d->lib)
        return false;
    d->x.init = bind<DllFormInitProc>(d->lib, "DllFormInit");
    if (!d->x.init) {
        d->error = QStringLiteral("%1 has no export DllFormInit").arg(ModuleFile);
        d->unload();
        return false;
    }
    d->x.create = bind<DllFormCreateProc>(d->lib, "DllFormCreate");
    d->x.showModal = bind<DllFormShowModalProc>(d->lib, "DllFormShowModal");
    d->x.show = bind<DllFormShowProc>(d->lib, "DllFormShow");
    d->x.dock = bind<DllFormDockProc>(d->lib, "DllFormDock");
    d->x.hide = bind<DllFormHideProc>(d->lib, "DllFormHide");
    d->x.free = bind<DllFormFreeProc>(d->lib, "DllFormFree");

    std::optional<ForeignError> thrown;
    const bool ok =
        callModule([&] { return d->x.init(application, screen, UserConnection); }, &thrown);
    if (ok && !thrown)
        return true;
    d->unload();
    if (thrown) {
        d->error = thrown->message;
        thrown->raise();
    }
    d->error = QStringLiteral("DllFormInit of %1 answered false").arg(ModuleFile);
    return false;
}

void TQBClientModule::Dismount() {
    d->unload();
}

bool TQBClientModule::Mounted() const {
    return d->lib != nullptr;
}

int TQBClientModule::FormCreate() {
    auto create = d->ready(d->x.create, "DllFormCreate");
    if (!create)
        return -1;
    std::optional<ForeignError> thrown;
    const int id = callModule([&] { return create(); }, &thrown);
    if (thrown)
        thrown->raise();
    if (id < 0)
        d->error = QStringLiteral("DllFormCreate failed");
    return id;
}

bool TQBClientModule::FormShowModal(int id, QWidget* parentForm) {
    auto showModal = d->ready(d->x.showModal, "DllFormShowModal");
    if (!showModal)
        return false;
    d->in.PutIntegerGoods(QStringLiteral("ParentFormPtr"),
                          qint64(reinterpret_cast<quintptr>(parentForm)));
    d->in.PutBooleanGoods(QStringLiteral("InActiveForm"), InActiveForm);
    void* block = nullptr;
    std::optional<ForeignError> thrown;
    const bool ok = callModule([&] { return showModal(id, &d->in, &block); }, &thrown);
    if (thrown) {
        FreeMemory(block);
        thrown->raise();
    }
    if (!ok) {
        FreeMemory(block);  // refused for anything that is not a live block
        return d->answer(false, id, "DllFormShowModal");
    }
    // A true answer without a readable block is a broken contract: no stale result is kept.
    TQBParcel fresh;
    const bool read = block && Mem2Parcel(block, &fresh);
    FreeMemory(block);
    d->out = read ? std::move(fresh) : TQBParcel();
    if (!read)
        d->error = QStringLiteral("DllFormShowModal returned no readable output block");
    return read;
}

bool TQBClientModule::FormShow(int id) {
    auto show = d->ready(d->x.show, "DllFormShow");
    if (!show)
        return false;
    d->in.PutBooleanGoods(QStringLiteral("InActiveForm"), InActiveForm);
    std::optional<ForeignError> thrown;
    const bool ok = callModule([&] { return show(id, &d->in); }, &thrown);
    if (thrown)
        thrown->raise();
    return d->answer(ok, id, "DllFormShow");
}

bool TQBClientModule::FormDock(int id, QWidget* panel) {
    auto dock = d->ready(d->x.dock, "DllFormDock");
    if (!dock)
        return false;
    d->in.PutIntegerGoods(QStringLiteral("DockPanelPtr"),
                          qint64(reinterpret_cast<quintptr>(panel)));
    d->in.PutBooleanGoods(QStringLiteral("InActiveForm"), InActiveForm);
    std::optional<ForeignError> thrown;
    const bool ok = callModule([&] { return dock(id, &d->in); }, &thrown);
    if (thrown)
        thrown->raise();
    return d->answer(ok, id, "DllFormDock");
}

bool TQBClientModule::FormHide(int id) {
    auto hide = d->ready(d->x.hide, "DllFormHide");
    if (!hide)
        return false;
    std::optional<ForeignError> thrown;
    const bool ok = callModule([&] { return hide(id); }, &thrown);
    if (thrown)
        thrown->raise();
    return d->answer(ok, id, "DllFormHide");
}

bool TQBClientModule::FormFree(int id) {
    auto freeForm = d->ready(d->x.free, "DllFormFree");
    if (!freeForm)
        return false;
    std::optional<ForeignError> thrown;
    const bool ok = callModule([&] { return freeForm(id); }, &thrown);
    if (thrown)
        thrown->raise();
    return d->answer(ok, id, "DllFormFree");
}

bool TQBClientModule::ExecuteTask(const QString& moduleFile, quint32 applicationHandle) {
    d->error.clear();
    void* lib = openLibrary(moduleFile, applicationHandle, &d->error);
    if (!lib)
        return false;
    auto process = bind<LocalProcessProc>(lib, "LocalProcess");
    if (!process) {
        d->error = QStringLiteral("%1 has no export LocalProcess").arg(moduleFile);
        dlclose(lib);
        return false;
    }
    d->in.PutIntegerGoods(QStringLiteral("UserConnAddr"),
                          qint64(reinterpret_cast<quintptr>(UserConnection)));
    d->in.PutIntegerGoods(QStringLiteral("ApplicationHandle"), qint64(applicationHandle));
    void* block = nullptr;
    std::optional<ForeignError> thrown;
    const bool ok = callModule([&] { return process(&d->in, &block); }, &thrown);
    if (block) {
        TQBParcel fresh;
        if (Mem2Parcel(block, &fresh))
            d->out = std::move(fresh);
        else
            d->error = QStringLiteral("LocalProcess returned an unreadable block");
        FreeMemory(block);
    }
    flushDeferredDeletes();
    dlclose(lib);
    if (thrown) {
        d->error = thrown->message;
        thrown->raise();
    }
    return ok;
}

TQBParcel* TQBClientModule::InParcel() const {
    return &d->in;
}
TQBParcel* TQBClientModule::OutParcel() const {
    return &d->out;
}
QString TQBClientModule::LastError() const {
    return d->error;
}
