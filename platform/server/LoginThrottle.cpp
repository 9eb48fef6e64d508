/*
 * Enter queues a login's address in waiting_ and sleeps on cv_ until two things hold: a turn is
 * free under limit_, and this waiter is the first servable one. It then counts a running check for
 * the address. Leave gives the turn back, updates the address's failure count and wakes every
 * waiter to look again.
 */
#include "LoginThrottle.h"

#include <algorithm>

namespace qbserver {

namespace {
// Addresses kept before the idle ones are forgotten.
constexpr size_t kKeptAddresses = 1024;
}  // namespace

void LoginThrottle::SetLimit(int limit) {
    std::lock_guard<std::mutex> g(mu_);
    limit_ = std::max(1, limit);
}

// The cleared count is stored back in a, so later calls agree. For example, with kForget at 10
// minutes, a last failure 11 minutes ago reads as 0 failures.
int LoginThrottle::recentFailures(Address& a, Clock::time_point now) {
    if (a.failures > 0 && now - a.lastFailure >= kForget)
        a.failures = 0;
    return a.failures;
}

LoginThrottle::Queue::iterator LoginThrottle::firstServable(Clock::time_point now,
                                                            Clock::time_point* wake) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        const auto found = addresses_.find(*it);
        if (found == addresses_.end())
            return it;
        Address& a = found->second;
        const int failures = recentFailures(a, now);
        if (failures == 0)
            return it;
        // While a failing address's one check runs, its other waiters are skipped instead of
        // holding up the queue, and a waiter from another address further back is tried.
        if (a.checking > 0)
            continue;
        if (failures < kFreeFailures)
            return it;
        // For example, with five failures in a row, a try made 400 ms after the last failure
        // becomes servable 600 ms later.
        const Clock::time_point notBefore = a.lastFailure + kPause;
        if (now >= notBefore)
            return it;
        *wake = std::min(*wake, notBefore);
    }
    return waiting_.end();
}

bool LoginThrottle::Enter(const QString& address, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lk(mu_);
    const Queue::iterator me = waiting_.insert(waiting_.end(), address);
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = deadline;
        if (closed_) {
            waiting_.erase(me);
            return false;
        }
        // Comparing with me keeps arrival order: a waiter behind a servable one keeps waiting even
        // if its own address could check now.
        if (running_ < limit_ && firstServable(now, &wake) == me) {
            waiting_.erase(me);
            ++running_;
            ++addresses_[address].checking;
            // A turn may be left for the next in line.
            cv_.notify_all();
            return true;
        }
        if (now >= deadline) {
            waiting_.erase(me);
            cv_.notify_all();
            return false;
        }
        // wake is the deadline or the earliest pause end seen, so a paused waiter also wakes when
        // its pause ends without any Leave to notify it.
        cv_.wait_until(lk, wake);
    }
}

void LoginThrottle::Leave(const QString& address, bool checked, bool passed) {
    {
        std::lock_guard<std::mutex> g(mu_);
        const Clock::time_point now = Clock::now();
        --running_;
        Address& a = addresses_[address];
        --a.checking;
        if (checked && passed) {
            a.failures = 0;
        } else if (checked) {
            ++a.failures;
            a.lastFailure = now;
        }
        // An address entry lasts only while it checks or has failures; idle entries are swept only
        // once the map outgrows kKeptAddresses.
        if (a.checking == 0 && a.failures == 0)
            addresses_.erase(address);
        else if (addresses_.size() > kKeptAddresses)
            forgetIdle(now);
    }
    cv_.notify_all();
}

void LoginThrottle::Close() {
    {
        std::lock_guard<std::mutex> g(mu_);
        closed_ = true;
    }
    cv_.notify_all();
}

void LoginThrottle::forgetIdle(Clock::time_point now) {
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        Address& a = it->second;
        if (a.checking == 0 && recentFailures(a, now) == 0)
            it = addresses_.erase(it);
        else
            ++it;
    }
}

}  // namespace qbserver
