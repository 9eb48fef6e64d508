#include "LoginThrottle.h"

#include <algorithm>

namespace qbserver {

namespace {
// Addresses kept before the idle ones are forgotten.
constexpr size_t kKeptAddresses = 1024;
}  // namespace

bool LoginThrottle::Enter(const QString& address, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lk(mu_);
    for (;;) {
        const Clock::time_point now = Clock::now();
        Address& a = addresses_[address];
        if (a.failures > 0 && now - a.lastFailure >= kForget)
            a.failures = 0;
        const Clock::time_point notBefore =
            a.failures >= kFreeFailures ? a.lastFailure + kPause : now;
        if (!a.checking && now >= notBefore) {
            a.checking = true;
            return true;
        }
        if (now >= deadline)
            return false;
        const Clock::time_point wake = a.checking ? deadline : std::min(notBefore, deadline);
        cv_.wait_until(lk, wake);
    }
}

void LoginThrottle::Leave(const QString& address, bool checked, bool passed) {
    {
        std::lock_guard<std::mutex> g(mu_);
        const Clock::time_point now = Clock::now();
        Address& a = addresses_[address];
        a.checking = false;
        if (checked && passed) {
            a.failures = 0;
        } else if (checked) {
            ++a.failures;
            a.lastFailure = now;
        }
        if (addresses_.size() > kKeptAddresses)
            forgetIdle(now);
    }
    cv_.notify_all();
}

void LoginThrottle::forgetIdle(Clock::time_point now) {
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        const Address& a = it->second;
        if (!a.checking && (a.failures == 0 || now - a.lastFailure >= kForget))
            it = addresses_.erase(it);
        else
            ++it;
    }
}

}  // namespace qbserver
