/*
 * Holds the current QbSession behind a mutex and replaces it on each Connect. Callers that need
 * the session for the length of a call take a shared reference through SessionRef, as QbCall does,
 * so a concurrent Disconnect cannot destroy it during the call. The loss of a session is reported
 * through a callback, which reposts it to this object's thread as OnDisconnect.
 */
#include "TUserConnection.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <mutex>

#include "QbSession.h"

struct TUserConnection::Private {
    mutable std::mutex mu;
    std::shared_ptr<QbSession> session;
    QString lastError;
};

TUserConnection::TUserConnection(QObject* parent) : QObject(parent), d(new Private) {}

TUserConnection::~TUserConnection() {
    std::shared_ptr<QbSession> s;
    {
        std::lock_guard<std::mutex> g(d->mu);
        s = std::move(d->session);
    }
    if (s) {
        // The loss callback is cleared before Close, so closing during destruction does not queue
        // an OnDisconnect.
        s->SetOnLost(nullptr);
        s->Close();
    }
}

bool TUserConnection::Connect() {
    std::shared_ptr<QbSession> old;
    {
        std::lock_guard<std::mutex> g(d->mu);
        // The old session is taken out and closed outside the lock, with its loss callback
        // removed, so its end is not reported as a loss of the new session.
        old = std::move(d->session);
    }
    if (old) {
        old->SetOnLost(nullptr);
        old->Close();
    }
    QbSession::Options o;
    // RootNodeAddress wins when it has any non-blank text; otherwise UserNodeAddress is used.
    o.host =
        RootNodeAddress.trimmed().isEmpty() ? UserNodeAddress.trimmed() : RootNodeAddress.trimmed();
    o.port = RootNodeAddressingPort;
    o.transferKey = TransferKey;
    o.userId = UserId;
    o.password = UserPassword;
    o.sdkVersion = SDKVersion;
    o.connectTimeoutMs = ConnectTimeoutMs;
    o.heartbeatPeriodMs = HeartbeatPeriodMs;
    o.heartbeatTimeoutMs = HeartbeatTimeoutMs;
    QString error;
    std::shared_ptr<QbSession> s;
    if (o.host.isEmpty() || TransferKey.trimmed().isEmpty())
        error = QStringLiteral("the server address and the transfer key must be set");
    else
        s = QbSession::Open(o, &error);
    // lastError takes this attempt's error text whether or not the attempt succeeded.
    std::lock_guard<std::mutex> g(d->mu);
    d->lastError = error;
    if (!s)
        return false;
    // OnDisconnect is posted to this object's thread, so handlers run on the GUI thread.
    QPointer<TUserConnection> self(this);
    s->SetOnLost([self] {
        // The QPointer is checked here and again when the queued call runs, because the object may
        // be destroyed between the loss and the delivery.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    emit self->OnDisconnect(self.data());
            },
            Qt::QueuedConnection);
    });
    d->session = std::move(s);
    return true;
}

void TUserConnection::Disconnect() {
    std::shared_ptr<QbSession> s;
    {
        std::lock_guard<std::mutex> g(d->mu);
        s = std::move(d->session);
    }
    if (s)
        s->Close();
}

bool TUserConnection::Connected() const {
    std::lock_guard<std::mutex> g(d->mu);
    return d->session && d->session->Alive();
}

QString TUserConnection::LastError() const {
    std::lock_guard<std::mutex> g(d->mu);
    // A session that has died reports its loss reason ahead of the stored error of the last
    // Connect.
    if (d->session && !d->session->Alive())
        return d->session->LostReason();
    return d->lastError;
}

// The raw pointer stays valid only while this session remains current; SessionRef keeps the
// session alive instead.
QbSession* TUserConnection::Session() const {
    std::lock_guard<std::mutex> g(d->mu);
    return d->session.get();
}

std::shared_ptr<QbSession> TUserConnection::SessionRef() const {
    std::lock_guard<std::mutex> g(d->mu);
    return d->session;
}

QbSession::Reply QbCall(TUserConnection* connection, quint16 op, const QByteArray& args,
                        int timeoutSeconds) {
    if (!connection)
        return QbSession::Reply{false, QStringLiteral("no connection is set"), {}};
    std::shared_ptr<QbSession> s = connection->SessionRef();
    if (!s || !s->Alive())
        return QbSession::Reply{false, QStringLiteral("not connected"), {}};
    // The timeout is at least one second, so 0 or a negative value becomes 1000 ms.
    return s->Call(op, args, std::max(1, timeoutSeconds) * 1000);
}
