#include "TReconnector.h"

#include "TUserConnection.h"

TReconnector::TReconnector(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &TReconnector::retry);
}

void TReconnector::StartupMonitor() {
    timer_.start(std::max(100, RetryInterval));
}

void TReconnector::StopMonitor() {
    timer_.stop();
}

void TReconnector::retry() {
    // A handler that spins the event loop must not start a second attempt inside the first.
    if (busy_ || !UserConn || UserConn->Connected())
        return;
    busy_ = true;
    bool reconnect = true, relogin = true;
    emit OnNeedReconnect(this, reconnect, relogin);
    const bool ok = reconnect && UserConn->Connect();
    busy_ = false;
    if (ok)
        emit OnReconnectSuccess(this);
}
