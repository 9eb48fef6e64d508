#pragma once
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "LoginThrottle.h"

#include "QbWire.h"
#include "ServerSettings.h"

class TClientDataSet;
struct sqlite3;

namespace qbserver {

class ServerSide;

// Log lines go to stderr with a time stamp; nothing secret is ever passed here. Control
// characters are written as \xNN (and a backslash as two), so no value can forge a line.
void Log(const QString& line);
QString EscapeForLog(const QString& text);

// A file name as a client sends it ("x.dll", "sub\x.dll", "upgradefiles\rollcall.uvf") turned
// into a file below the module folder, or below the upgrade folder for names that start with
// "upgradefiles". Names that climb out ("..") or are absolute are refused; each part is matched
// without regard to case when no exact match exists.
bool ResolveServedFile(const ServerSettings& s, const QString& name, QString* path, QString* error);
// The module list of that name as the dataset the client receives.
bool ModuleListDataSet(const ServerSettings& s, const QString& name, TClientDataSet* out,
                       QString* error);

// The application server: listens on the three ports (same protocol on each), one thread and
// one database connection per session.
class QbServer {
public:
    // The server side must outlive the server.
    QbServer(ServerSettings settings, const ServerSide& side);
    ~QbServer();

    // Opens the database (creating or upgrading the server side's schema) and starts listening.
    bool Start(QString* error);
    // Serves until Stop; then ends every session and returns once all its threads have ended.
    void Run();
    // Safe from a signal handler and from any thread.
    void Stop();

private:
    using Clock = std::chrono::steady_clock;
    // A connection that has not logged in yet: from its accept until the answer to its login.
    struct Pending {
        int fd;
        QString host;
        QString peer;
        // The handshake time-out, counted from the accept, ends it while it owes a message.
        Clock::time_point deadline;
        // Whether the server waits for the client's next message, and since when.
        bool awaitingClient;
        Clock::time_point silentSince;
    };
    void serve(int fd, QString host, QString peer, int number);
    // Pending connections, oldest first; all under mu_. admitPending makes room for a new one
    // from a connection that keeps the server waiting, or refuses it (false).
    bool admitPending(int fd, const QString& host, const QString& peer);
    bool dropPending(int fd);
    // The connection moved on; false when it is no longer pending (ended to make room).
    bool markPending(int fd, bool awaitingClient);
    // Ends the pending connections whose time is up; the time until the next one's, or -1.
    int expirePending();
    // Joins the session threads that have ended.
    void joinEnded();
    // Read by every session thread at once: const, so that no read detaches (copies) a list
    // whose data the caller's copy still shares.
    const ServerSettings s_;
    const ServerSide& side_;
    qbwire::Key key_{};
    std::set<int> listeners_;
    int wakePipe_[2] = {-1, -1};
    std::mutex mu_;
    std::set<int> sessionFds_;
    // The connections of logged-in sessions, so that a stop can end their statements.
    std::set<sqlite3*> sessionDbs_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread::id> ended_;
    std::condition_variable threadEnded_;
    std::atomic<int> proven_{0};  // logged-in sessions
    std::vector<Pending> pending_;
    LoginThrottle loginThrottle_;
    std::atomic<bool> stopping_{false};
    QString dummyHash_;
};

}  // namespace qbserver
