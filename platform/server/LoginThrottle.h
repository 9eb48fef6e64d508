#pragma once
#include <QString>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>

namespace qbserver {

// Turns for password checks. At most a limit of checks run at once over all addresses, and
// logins get their turns in the order they came. An address without recent failures may check
// as many passwords at once as there are turns (desks behind one NAT log in together); an
// address with failed logins checks one password at a time, and after kFreeFailures failures in
// a row it waits kPause after each further failure before its next check. A login whose address
// must wait lets the ones behind it from other addresses go first. A passed login, or kForget
// without a failure, clears an address's count.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::milliseconds kPause{1000};
    static constexpr std::chrono::minutes kForget{10};

    // Checks at once over all addresses (at least 1).
    void SetLimit(int limit);
    // Waits for the login's turn, up to the deadline; false when its turn did not come by then.
    bool Enter(const QString& address, Clock::time_point deadline);
    // Ends the turn Enter gave; a password that was not checked changes no count.
    void Leave(const QString& address, bool checked, bool passed);
    // The server stops: every waiting login, and every later one, gets no turn.
    void Close();

private:
    // Tests look into the queue through a probe of their own.
    friend struct LoginThrottleProbe;
    struct Address {
        int checking = 0;
        int failures = 0;
        Clock::time_point lastFailure{};
    };
    using Queue = std::list<QString>;
    // The first waiter, in the order they came, whose address may check now; wake is lowered to
    // the time a waiting address's pause ends.
    Queue::iterator firstServable(Clock::time_point now, Clock::time_point* wake);
    // The address's failure count, cleared once kForget has passed since its last failure.
    int recentFailures(Address& a, Clock::time_point now);
    void forgetIdle(Clock::time_point now);
    std::mutex mu_;
    // Every waiter looks again on each change; only the first servable one proceeds.
    std::condition_variable cv_;
    int limit_ = 1;
    int running_ = 0;
    bool closed_ = false;
    Queue waiting_;
    std::map<QString, Address> addresses_;
};

}  // namespace qbserver
