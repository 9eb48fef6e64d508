#pragma once
#include <QString>
#include <QtGlobal>
#include <chrono>

namespace qbserver {

// What one request may use: the bytes of the rows it collects, the time until its deadline and
// the memory SQLite takes for it. Whatever reads rows charges each row as it takes it and stops
// when Charge answers false; the connection's progress handler ends a running statement once
// Expired is true. Error() tells the client which limit ended the request.
//
// SQLite's memory is counted per thread: between Start and Stop, every block SQLite takes on the
// thread that called Start counts until it is given back, and a block that would pass the memory
// limit, or any block once the deadline has passed, is refused, so that SQLite ends the statement
// with "out of memory" (also while it parses, where no progress handler runs). Start and Stop
// are called on the thread that serves the request.
class RequestBudget {
public:
    using Clock = std::chrono::steady_clock;

    // No limit until Start.
    RequestBudget() = default;
    ~RequestBudget();
    RequestBudget(const RequestBudget&) = delete;
    RequestBudget& operator=(const RequestBudget&) = delete;

    // maxBytes <= 0: no size limit; timeLimitMs <= 0: no time limit. The memory limit stays.
    void Start(qint64 maxBytes, qint64 timeLimitMs);
    void Stop();
    // Between Start and Stop.
    bool Active() const { return active_; }

    // The memory SQLite may hold for one request at once; <= 0: no limit. Kept from request to
    // request.
    void SetMemoryLimit(qint64 bytes) { memoryLimit_ = bytes; }
    qint64 MemoryLimit() const { return memoryLimit_; }
    // Counts SQLite's memory from now on; false when SQLite was already in use in this process
    // (the count is taken on SQLite's allocator, which is set before SQLite starts).
    static bool CountSqliteMemory();

    // SQLite's temporary files (sorts, temporary tables, statement journals) are made in folder
    // (the register's) instead of the system's temporary folder, and the bytes a connection
    // holds in them count against the temporary limit of the budget that served the request
    // which made them: a write that would pass it fails, and the request ends with an error.
    // Called before the first connection is opened; the first folder stays.
    static bool KeepTemporaryFilesIn(const QString& folder);
    // The bytes a connection's temporary files may hold at once; <= 0: no limit.
    void SetTemporaryLimit(qint64 bytes) { temporaryLimit_ = bytes; }
    qint64 TemporaryLimit() const { return temporaryLimit_; }
    qint64 TemporaryUsed() const { return temporaryUsed_; }
    // For the temporary files: whether a file may grow by bytes (it is then counted), and
    // bytes a file gave back.
    bool TakeTemporary(qint64 bytes);
    void GiveTemporary(qint64 bytes) { temporaryUsed_ -= bytes; }

    // Work of the server's own that must not fail for the request's limits (ending a
    // transaction): the blocks it takes are counted, but none is refused.
    class Unlimited {
    public:
        explicit Unlimited(RequestBudget& b) : b_(b) { ++b_.unlimited_; }
        ~Unlimited() { --b_.unlimited_; }
        Unlimited(const Unlimited&) = delete;
        Unlimited& operator=(const Unlimited&) = delete;

    private:
        RequestBudget& b_;
    };

    // Adds a row's bytes; false once the total passes the limit.
    bool Charge(qint64 bytes) {
        used_ += bytes;
        if (maxBytes_ > 0 && used_ > maxBytes_)
            overSize_ = true;
        return !overSize_;
    }
    bool Expired() {
        if (timedOut_)
            return true;
        if (hasDeadline_ && Clock::now() >= deadline_)
            timedOut_ = true;
        return timedOut_;
    }
    bool Exceeded() const { return overSize_ || timedOut_ || overMemory_ || overTemporary_; }
    // The message for the limit that was passed; empty when none was.
    QString Error() const;

    // A cell's cost: its bytes plus what keeping it costs.
    static constexpr qint64 kCellOverhead = 16;

    // For SQLite's allocator, on the request's thread: whether a block of bytes may be taken
    // (it is then counted), and a counted block given back. The server's own memory for a
    // request (what it decodes of it) is taken the same way.
    bool TakeMemory(qint64 bytes);
    void GiveMemory(qint64 bytes) { memoryUsed_ -= bytes; }
    // Tells the blocks of this request from those of earlier ones; 0 outside a request.
    quint64 MemoryTag() const { return tag_; }

private:
    qint64 maxBytes_ = 0;
    qint64 used_ = 0;
    qint64 timeLimitMs_ = 0;
    bool hasDeadline_ = false;
    Clock::time_point deadline_{};
    bool overSize_ = false;
    bool timedOut_ = false;
    bool active_ = false;
    qint64 memoryLimit_ = 0;
    qint64 memoryUsed_ = 0;
    bool overMemory_ = false;
    qint64 temporaryLimit_ = 0;
    qint64 temporaryUsed_ = 0;
    bool overTemporary_ = false;
    int unlimited_ = 0;
    unsigned takes_ = 0;
    quint64 tag_ = 0;
};

}  // namespace qbserver
