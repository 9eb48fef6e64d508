#include "RequestBudget.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>

namespace qbserver {
namespace {

// The budget of the request that the thread serves, if any.
thread_local RequestBudget* t_request = nullptr;
std::atomic<quint64> g_lastTag{0};

// Every block SQLite takes carries its size and the tag of the request it was counted for, so
// that only that request's own blocks are taken off its count when they are given back.
struct alignas(16) BlockHead {
    qint64 size;
    quint64 tag;
};

BlockHead* headOf(void* p) {
    return static_cast<BlockHead*>(p) - 1;
}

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

int blockSize(void* p) {
    return p ? int(headOf(p)->size) : 0;
}

int roundUp(int n) {
    return (n + 7) & ~7;
}

int noInit(void*) {
    return SQLITE_OK;
}

void noShutdown(void*) {}

}  // namespace

RequestBudget::~RequestBudget() {
    if (t_request == this)
        t_request = nullptr;
}

bool RequestBudget::CountSqliteMemory() {
    static const bool counted = [] {
        const sqlite3_mem_methods methods{takeBlock, giveBlock, resizeBlock, blockSize,
                                          roundUp,   noInit,    noShutdown,  nullptr};
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }();
    return counted;
}

void RequestBudget::Start(qint64 maxBytes, qint64 timeLimitMs) {
    maxBytes_ = maxBytes;
    used_ = 0;
    timeLimitMs_ = timeLimitMs;
    hasDeadline_ = timeLimitMs > 0;
    if (hasDeadline_)
        deadline_ = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    overSize_ = timedOut_ = overMemory_ = false;
    memoryUsed_ = 0;
    takes_ = 0;
    active_ = true;
    tag_ = ++g_lastTag;
    t_request = this;
}

void RequestBudget::Stop() {
    maxBytes_ = used_ = timeLimitMs_ = 0;
    hasDeadline_ = false;
    overSize_ = timedOut_ = overMemory_ = false;
    memoryUsed_ = 0;
    active_ = false;
    tag_ = 0;
    if (t_request == this)
        t_request = nullptr;
}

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

QString RequestBudget::Error() const {
    if (overSize_)
        return QStringLiteral(
                   "the result is larger than the server's limit of %1 bytes; ask for fewer rows "
                   "or columns")
            .arg(maxBytes_);
    if (timedOut_)
        return QStringLiteral("the statement was stopped after %1 ms, the time limit of this call")
            .arg(timeLimitMs_);
    if (overMemory_)
        return QStringLiteral(
                   "the statement needs more than the server's limit of %1 bytes of memory; ask "
                   "for fewer or smaller values at once")
            .arg(memoryLimit_);
    return {};
}

}  // namespace qbserver
