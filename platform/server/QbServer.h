#pragma once
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "LoginThrottle.h"

#include "QbWire.h"
#include "ServerSettings.h"

class TClientDataSet;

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
    // Serves until Stop; then closes every session.
    void Run();
    // Safe from a signal handler and from any thread.
    void Stop();

private:
    struct Pending {
        int fd;
        QString host;
    };
    void serve(int fd, QString host, QString peer, int number);
    // Half-open connections (the key not yet proven), oldest first; both under mu_.
    void admitPending(int fd, const QString& host);
    bool dropPending(int fd);
    // Read by every session thread at once: const, so that no read detaches (copies) a list
    // whose data the caller's copy still shares.
    const ServerSettings s_;
    const ServerSide& side_;
    qbwire::Key key_{};
    std::set<int> listeners_;
    int wakePipe_[2] = {-1, -1};
    std::mutex mu_;
    std::set<int> sessionFds_;
    std::atomic<int> sessions_{0};  // every connection being served
    std::atomic<int> proven_{0};    // those whose client proved the key
    std::vector<Pending> pending_;
    LoginThrottle loginThrottle_;
    std::atomic<bool> stopping_{false};
    QString dummyHash_;
};

}  // namespace qbserver
