#pragma once
#include <QString>
#include <chrono>

namespace qbserver {

// What one request may use: the bytes of the rows it collects and the time until its deadline.
// Whatever reads rows charges each row as it takes it and stops when Charge answers false; the
// connection's progress handler ends a running statement once Expired is true. Error() tells the
// client which limit ended the request.
class RequestBudget {
public:
    using Clock = std::chrono::steady_clock;

    // No limit until Start.
    RequestBudget() = default;
    // maxBytes <= 0: no size limit; timeLimitMs <= 0: no time limit.
    void Start(qint64 maxBytes, qint64 timeLimitMs);
    void Stop() { *this = RequestBudget(); }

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
    bool Exceeded() const { return overSize_ || timedOut_; }
    // The message for the limit that was passed; empty when none was.
    QString Error() const;

    // A cell's cost: its bytes plus what keeping it costs.
    static constexpr qint64 kCellOverhead = 16;

private:
    qint64 maxBytes_ = 0;
    qint64 used_ = 0;
    qint64 timeLimitMs_ = 0;
    bool hasDeadline_ = false;
    Clock::time_point deadline_{};
    bool overSize_ = false;
    bool timedOut_ = false;
};

}  // namespace qbserver
