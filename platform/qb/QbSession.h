#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "QbExport.h"

class TUserConnection;

// One logged-in session with the application server. A reader thread receives every answer
// and keeps the heartbeat: while nothing is asked it pings every HeartbeatPeriodMs and declares
// the server lost when a ping stays unanswered for HeartbeatTimeoutMs; a closed socket is
// noticed at once. Calls may come from any thread; each waits for its own answer.
class QB_API QbSession {
public:
    struct Reply {
        bool ok = false;
        QString error;
        QByteArray body;
    };
    struct Options {
        QString host;
        int port = 5880;
        QString transferKey;
        QString userId;
        QString password;
        QString sdkVersion;
        int connectTimeoutMs = 5000;
        int heartbeatPeriodMs = 2000;
        int heartbeatTimeoutMs = 6000;
    };

    // Connects, runs the handshake and logs in; nullptr with the reason in error otherwise.
    static std::shared_ptr<QbSession> Open(const Options& options, QString* error);
    ~QbSession();
    QbSession(const QbSession&) = delete;
    QbSession& operator=(const QbSession&) = delete;

    // One request; waits at most timeoutMs for its answer.
    Reply Call(quint16 op, const QByteArray& args, int timeoutMs);
    bool Alive() const;
    QString NodeId() const;
    QString LostReason() const;
    // Runs once, on whichever thread notices the loss (or the one that closes the session).
    void SetOnLost(std::function<void()> onLost);
    // Ends the session; the on-lost callback runs unless it was cleared first.
    void Close();

    struct Impl;

private:
    QbSession();
    std::unique_ptr<Impl> d;
};

// A call through a connection's live session; a failed reply when there is none.
QB_API QbSession::Reply QbCall(TUserConnection* connection, quint16 op, const QByteArray& args,
                               int timeoutSeconds);
