#include "UGlobalVar.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QVariant>
#include <cerrno>
#include <cstring>

#include "QBException.h"
#include "QbHandles.h"

TGlobalVar* GlobalVar = nullptr;

namespace {
int mappedSize = 0;

[[noreturn]] void raiseErrno(int error) {
    throw EOSError(QString::fromLocal8Bit(std::strerror(error)));
}

// Unmaps the view when the deliverable goes: at exit, or when a module is unloaded.
struct Finalizer {
    ~Finalizer() { CloseGlobalVar(); }
} finalizer;
}  // namespace

QString GlobalVarName(quint32 handle) {
    return QStringLiteral("/GlobalMemoryVariantOf%1").arg(handle);
}

namespace {
// Maps the object open at fd (and closes fd), growing it to size first.
void mapView(int fd, int size) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || (st.st_size < size && ftruncate(fd, size) != 0)) {
        const int error = errno;
        ::close(fd);
        raiseErrno(error);
    }
    void* view = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    ::close(fd);  // the mapping keeps the object
    if (view == MAP_FAILED)
        raiseErrno(error);
    GlobalVar = static_cast<TGlobalVar*>(view);
    mappedSize = size;
}

int validSize(int size) {
    return size == kGlobalVarSize || size == kGlobalVarShortSize ? size : kGlobalVarSize;
}
}  // namespace

void OpenGlobalVar(quint32 handle, int size) {
    if (GlobalVar)
        return;
    const QByteArray name = GlobalVarName(handle).toLatin1();
    // Open first; create only when there is none. A second creator that loses the race opens
    // what the winner made.
    int fd = shm_open(name.constData(), O_RDWR, 0600);
    if (fd < 0 && errno == ENOENT) {
        fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST)
            fd = shm_open(name.constData(), O_RDWR, 0600);
    }
    if (fd < 0)
        raiseErrno(errno);
    mapView(fd, validSize(size));
}

void CreateGlobalVar(quint32 handle, int size) {
    CloseGlobalVar();
    const QByteArray name = GlobalVarName(handle).toLatin1();
    // A new object is all zero; O_EXCL makes sure it is a new one.
    shm_unlink(name.constData());
    const int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        raiseErrno(errno);
    mapView(fd, validSize(size));
}

void CloseGlobalVar() {
    if (!GlobalVar)
        return;
    munmap(GlobalVar, size_t(mappedSize));
    GlobalVar = nullptr;
    mappedSize = 0;
}

bool UnlinkGlobalVar(quint32 handle) {
    return shm_unlink(GlobalVarName(handle).toLatin1().constData()) == 0;
}

int GlobalVarSize() {
    return mappedSize;
}

QString GlobalString(quint32 TGlobalVar::*field) {
    return GlobalVar ? QbStringHandleText(GlobalVar->*field) : QString();
}

bool SetGlobalString(quint32 TGlobalVar::*field, const QString& text) {
    if (!GlobalVar)
        return false;
    const quint32 old = GlobalVar->*field;
    GlobalVar->*field = QbStringHandleNew(text);
    QbHandleRelease(old);
    return true;
}

void* GlobalObject(quint32 TGlobalVar::*field) {
    return GlobalVar ? QbObjectFromHandle(GlobalVar->*field) : nullptr;
}

bool SetGlobalObject(quint32 TGlobalVar::*field, void* object) {
    if (!GlobalVar)
        return false;
    const quint32 old = GlobalVar->*field;
    GlobalVar->*field = QbObjectHandleFor(object);
    QbHandleRelease(old);
    return true;
}

quint32 ApplicationHandleOf(const QObject* application) {
    if (application) {
        bool ok = false;
        const uint handle = application->property("ApplicationHandle").toUInt(&ok);
        if (ok)
            return handle;
    }
    return quint32(QCoreApplication::applicationPid());
}
