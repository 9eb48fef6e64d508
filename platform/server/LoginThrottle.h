#pragma once
#include <QString>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace qbserver {

// Password checks by client address. An address checks one password at a time, so however many
// logins one client sends at once it holds a single check slot and the other addresses' logins
// go through. After kFreeFailures failed logins in a row, an address waits kPause after each
// further failure before its next check; a passed login, or kForget without a failure, clears
// its count.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::milliseconds kPause{1000};
    static constexpr std::chrono::minutes kForget{10};

    // Waits until the address may check a password, up to the deadline; false when its turn
    // did not come by then.
    bool Enter(const QString& address, Clock::time_point deadline);
    // Ends the turn Enter gave; a password that was not checked changes no count.
    void Leave(const QString& address, bool checked, bool passed);

private:
    struct Address {
        bool checking = false;
        int failures = 0;
        Clock::time_point lastFailure{};
    };
    void forgetIdle(Clock::time_point now);
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<QString, Address> addresses_;
};

}  // namespace qbserver
