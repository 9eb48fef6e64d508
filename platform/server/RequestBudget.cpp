/*
 * Counts what SQLite uses on behalf of one request against that request's RequestBudget, found
 * through a thread-local pointer that Start sets and Stop or the destructor clears. Memory is
 * counted by an allocator that heads every block with its size and the tag of the request it was
 * counted for; temporary files are counted by a VFS that wraps the system's, names each such file
 * in a chosen folder and charges its growth to the budget active when it was opened.
 * CountSqliteMemory and KeepTemporaryFilesIn each install their part once per process, and Error
 * reports the first limit a request overran.
 */
#include "RequestBudget.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qbserver {
namespace {

// The budget of the request that the thread serves, if any.
thread_local RequestBudget* t_request = nullptr;
// Each Start takes the next value, so a tag is never 0 after Start; a block tagged 0 was taken
// outside any request and is never taken off a count.
std::atomic<quint64> g_lastTag{0};

// Every block SQLite takes carries its size and the tag of the request it was counted for, so
// that only that request's own blocks are taken off its count when they are given back.
struct alignas(16) BlockHead {
    qint64 size;
    quint64 tag;
};

// The head's two 8-byte fields with alignas(16) make it 16 bytes, so the block handed to SQLite
// keeps the 16-byte alignment malloc gives.
BlockHead* headOf(void* p) {
    return static_cast<BlockHead*>(p) - 1;
}

// The bytes are counted before the allocation and given back if malloc fails; for n = 100 it
// mallocs 116 bytes, records size 100 and returns the address 16 bytes past the head.
void* takeBlock(int n) {
    RequestBudget* b = t_request;
    const quint64 tag = b ? b->MemoryTag() : 0;
    if (tag && !b->TakeMemory(n))
        return nullptr;
    auto* h = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + size_t(n)));
    if (!h) {
        if (tag)
            b->GiveMemory(n);
        return nullptr;
    }
    h->size = n;
    h->tag = tag;
    return h + 1;
}

void giveBlock(void* p) {
    if (!p)
        return;
    BlockHead* h = headOf(p);
    RequestBudget* b = t_request;
    // Only a block tagged with the running request is taken off its count; one counted for an
    // earlier request, or freed on a thread serving another request, is just freed.
    if (b && h->tag && h->tag == b->MemoryTag())
        b->GiveMemory(h->size);
    std::free(h);
}

void* resizeBlock(void* p, int n) {
    BlockHead* h = headOf(p);
    RequestBudget* b = t_request;
    const quint64 tag = b ? b->MemoryTag() : 0;
    // A block of an earlier request is counted anew, whole.
    const qint64 change = tag ? n - (h->tag == tag ? h->size : 0) : 0;
    if (change > 0 && !b->TakeMemory(change))
        return nullptr;
    auto* r = static_cast<BlockHead*>(std::realloc(h, sizeof(BlockHead) + size_t(n)));
    if (!r) {
        if (change > 0)
            b->GiveMemory(change);
        return nullptr;
    }
    if (change < 0)
        b->GiveMemory(-change);
    r->size = n;
    r->tag = tag;
    return r + 1;
}

// Reports the size SQLite asked for, not what malloc may have rounded it to.
int blockSize(void* p) {
    return p ? int(headOf(p)->size) : 0;
}

// Rounds up to a multiple of 8, e.g. 13 to 16 and 16 stays 16.
int roundUp(int n) {
    return (n + 7) & ~7;
}

int noInit(void*) {
    return SQLITE_OK;
}

void noShutdown(void*) {}

// SQLite's temporary files, kept in the register's folder and counted against the budget of
// the connection that made them. A temporary file has no name of its own: the shim gives it
// one in that folder, and the system's VFS removes it as soon as it is open.
sqlite3_vfs* g_systemVfs = nullptr;
sqlite3_vfs g_shimVfs;
QByteArray g_temporaryFolder;

// SQLite allocates szOsFile bytes per file: this struct first, then the system VFS's own file
// object, which system() reaches directly after it; the static_assert keeps that object 8-byte
// aligned.
struct TemporaryFile {
    sqlite3_file base;
    RequestBudget* budget;  // the connection's, or none outside a request
    sqlite3_int64 size;     // bytes counted: the end of the file
    char name[4096];        // valid until the file is closed, as the VFS asks
    sqlite3_file* system() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
static_assert(sizeof(TemporaryFile) % 8 == 0);

TemporaryFile* temporary(sqlite3_file* f) {
    return reinterpret_cast<TemporaryFile*>(f);
}

// Counts a file's new end; false (and nothing counted) when its budget refuses the growth.
bool grow(TemporaryFile* t, sqlite3_int64 end) {
    // Only the part beyond the counted end is charged: with 4096 counted, writing 1024 bytes at
    // 3584 ends at 4608 and takes 512; writes inside the counted end take nothing.
    if (end <= t->size)
        return true;
    if (t->budget && !t->budget->TakeTemporary(end - t->size))
        return false;
    t->size = end;
    return true;
}

void shrink(TemporaryFile* t, sqlite3_int64 end) {
    if (end >= t->size)
        return;
    if (t->budget)
        t->budget->GiveTemporary(t->size - end);
    t->size = end;
}

// Shrinking to 0 gives back everything the file was counted for; a system file whose open failed
// has no methods and is not closed.
int tempClose(sqlite3_file* f) {
    TemporaryFile* t = temporary(f);
    shrink(t, 0);
    sqlite3_file* sys = t->system();
    return sys->pMethods ? sys->pMethods->xClose(sys) : SQLITE_OK;
}

int tempRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    sqlite3_file* sys = temporary(f)->system();
    return sys->pMethods->xRead(sys, p, n, at);
}

int tempWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    TemporaryFile* t = temporary(f);
    if (!grow(t, at + n))
        return SQLITE_FULL;
    sqlite3_file* sys = t->system();
    return sys->pMethods->xWrite(sys, p, n, at);
}

// The count is lowered only once the system truncate has succeeded.
int tempTruncate(sqlite3_file* f, sqlite3_int64 size) {
    TemporaryFile* t = temporary(f);
    sqlite3_file* sys = t->system();
    const int rc = sys->pMethods->xTruncate(sys, size);
    if (rc == SQLITE_OK)
        shrink(t, size);
    return rc;
}

int tempSync(sqlite3_file* f, int flags) {
    sqlite3_file* sys = temporary(f)->system();
    return sys->pMethods->xSync(sys, flags);
}

int tempFileSize(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* sys = temporary(f)->system();
    return sys->pMethods->xFileSize(sys, size);
}

int tempLock(sqlite3_file* f, int level) {
    sqlite3_file* sys = temporary(f)->system();
    return sys->pMethods->xLock(sys, level);
}

int tempUnlock(sqlite3_file* f, int level) {
    sqlite3_file* sys = temporary(f)->system();
    return sys->pMethods->xUnlock(sys, level);
}

int tempCheckReservedLock(sqlite3_file* f, int* out) {
    sqlite3_file* sys = temporary(f)->system();
    return sys->pMethods->xCheckReservedLock(sys, out);
}

int tempFileControl(sqlite3_file* f, int op, void* arg) {
    // A size hint would make the file longer than its writes without being counted; it only
    // spares a few system calls.
    if (op == SQLITE_FCNTL_SIZE_HINT)
        return SQLITE_OK;
    sqlite3_file* sys = temporary(f)->system();
    return sys->pMethods->xFileControl(sys, op, arg);
}

int tempSectorSize(sqlite3_file* f) {
    sqlite3_file* sys = temporary(f)->system();
    return sys->pMethods->xSectorSize(sys);
}

int tempDeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* sys = temporary(f)->system();
    return sys->pMethods->xDeviceCharacteristics(sys);
}

// Version 1: no shared memory and no mapping, so every byte passes through tempWrite.
const sqlite3_io_methods kTemporaryMethods = {1,
                                              tempClose,
                                              tempRead,
                                              tempWrite,
                                              tempTruncate,
                                              tempSync,
                                              tempFileSize,
                                              tempLock,
                                              tempUnlock,
                                              tempCheckReservedLock,
                                              tempFileControl,
                                              tempSectorSize,
                                              tempDeviceCharacteristics,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr};

// Named files, the register among them, go straight to the system VFS and are not counted. A
// temporary file gets 16 random hex digits in the folder; EXCLUSIVE makes a clash fail instead of
// sharing a file, and the URI flag is cleared because the made name is a plain path.
int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    if (name)
        return g_systemVfs->xOpen(g_systemVfs, name, f, flags, outFlags);
    auto* t = temporary(f);
    std::memset(t, 0, sizeof *t);
    unsigned char random[8];
    sqlite3_randomness(sizeof random, random);
    char hex[sizeof random * 2 + 1];
    for (size_t i = 0; i < sizeof random; ++i) std::snprintf(hex + 2 * i, 3, "%02x", random[i]);
    const int length = std::snprintf(t->name, sizeof t->name, "%s/qbnode-temp-%s",
                                     g_temporaryFolder.constData(), hex);
    // A folder path too long for the name buffer fails the open rather than truncating the name.
    if (length < 0 || size_t(length) >= sizeof t->name)
        return SQLITE_CANTOPEN;
    const int rc = g_systemVfs->xOpen(
        g_systemVfs, t->name, t->system(),
        (flags & ~SQLITE_OPEN_URI) | SQLITE_OPEN_DELETEONCLOSE | SQLITE_OPEN_EXCLUSIVE, outFlags);
    if (rc != SQLITE_OK) {
        // Marks the system file as never opened so that a later close does not touch it.
        t->system()->pMethods = nullptr;
        return rc;
    }
    // The file stays charged to the budget running at its open, also for writes made later.
    t->budget = t_request;
    t->base.pMethods = &kTemporaryMethods;
    return SQLITE_OK;
}

}  // namespace

// Runs once per process: later calls, even with another folder, return the first call's result.
// The shim copies the system VFS, replaces only xOpen, and is registered as the default VFS, so
// every connection opened later uses it; it fails when no default VFS exists.
bool RequestBudget::KeepTemporaryFilesIn(const QString& folder) {
    static std::once_flag once;
    static bool kept = false;
    std::call_once(once, [&] {
        sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
        if (!system)
            return;
        g_systemVfs = system;
        g_temporaryFolder = QDir(folder).absolutePath().toUtf8();
        g_shimVfs = *system;
        g_shimVfs.pNext = nullptr;
        g_shimVfs.zName = "qbnode";
        g_shimVfs.szOsFile = int(sizeof(TemporaryFile)) + system->szOsFile;
        g_shimVfs.xOpen = shimOpen;
        kept = sqlite3_vfs_register(&g_shimVfs, 1) == SQLITE_OK;
    });
    return kept;
}

// Refuses only while a request is active, not made unlimited, and a positive limit would be
// passed; otherwise the bytes are counted anyway.
bool RequestBudget::TakeTemporary(qint64 bytes) {
    if (active_ && unlimited_ == 0 && temporaryLimit_ > 0 &&
        temporaryUsed_ + bytes > temporaryLimit_) {
        overTemporary_ = true;
        return false;
    }
    temporaryUsed_ += bytes;
    return true;
}

// Clears the thread's pointer so that later allocations on this thread never reach a destroyed
// budget.
RequestBudget::~RequestBudget() {
    if (t_request == this)
        t_request = nullptr;
}

// sqlite3_config only succeeds before SQLite is initialised, so this must run before any
// connection is opened; the first call's result is returned by all later ones.
bool RequestBudget::CountSqliteMemory() {
    static const bool counted = [] {
        const sqlite3_mem_methods methods{takeBlock, giveBlock, resizeBlock, blockSize,
                                          roundUp,   noInit,    noShutdown,  nullptr};
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }();
    return counted;
}

// Must be called on the thread that runs the request's statements, since the allocator and
// shimOpen find the budget through that thread's pointer.
void RequestBudget::Start(qint64 maxBytes, qint64 timeLimitMs) {
    maxBytes_ = maxBytes;
    used_ = 0;
    timeLimitMs_ = timeLimitMs;
    hasDeadline_ = timeLimitMs > 0;
    if (hasDeadline_)
        deadline_ = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    overSize_ = timedOut_ = overMemory_ = overTemporary_ = false;
    memoryUsed_ = 0;
    takes_ = 0;
    active_ = true;
    // The new tag keeps blocks still held from an earlier request from being taken off this
    // request's count when they are freed.
    tag_ = ++g_lastTag;
    t_request = this;
}

// Blocks still held keep the old tag, which no longer matches, so freeing them later changes no
// count.
void RequestBudget::Stop() {
    maxBytes_ = used_ = timeLimitMs_ = 0;
    hasDeadline_ = false;
    overSize_ = timedOut_ = overMemory_ = overTemporary_ = false;
    memoryUsed_ = 0;
    active_ = false;
    tag_ = 0;
    if (t_request == this)
        t_request = nullptr;
}

// Example: the take that brings takes_ to 64, 128 and so on reads the clock; once timedOut_ is
// set, every later take is refused. Under an unlimited request bytes are still counted but never
// refused.
bool RequestBudget::TakeMemory(qint64 bytes) {
    if (unlimited_ == 0) {
        // Parsing takes a block for nearly every word of the text, so the clock is read
        // often enough at every 64th.
        if (timedOut_ || ((++takes_ & 63u) == 0 && Expired()))
            return false;
        if (memoryLimit_ > 0 && memoryUsed_ + bytes > memoryLimit_) {
            overMemory_ = true;
            return false;
        }
    }
    memoryUsed_ += bytes;
    return true;
}

// Checks size, time, temporary storage and memory in that order and reports the first that was
// overrun, or an empty string when none was.
QString RequestBudget::Error() const {
    if (overSize_)
        return QStringLiteral(
                   "the result is larger than the server's limit of %1 bytes; ask for fewer rows "
                   "or columns")
            .arg(maxBytes_);
    if (timedOut_)
        return QStringLiteral("the statement was stopped after %1 ms, the time limit of this call")
            .arg(timeLimitMs_);
    if (overTemporary_)
        return QStringLiteral(
                   "the statement needs more than the server's limit of %1 bytes of temporary "
                   "storage; ask for fewer or smaller rows to be sorted or kept at once")
            .arg(temporaryLimit_);
    if (overMemory_)
        return QStringLiteral(
                   "the statement needs more than the server's limit of %1 bytes of memory; ask "
                   "for fewer or smaller values at once")
            .arg(memoryLimit_);
    return {};
}

}  // namespace qbserver
