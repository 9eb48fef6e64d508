#pragma once
#include <QObject>
#include <QTimer>

#include "QbExport.h"

class TUserConnection;

// Brings a lost connection back. While the monitor runs, a timer on the owner's (GUI) thread
// tries every RetryInterval ms, as long as the connection is down: it asks OnNeedReconnect
// (both answers start True), connects again (our Connect always logs in as well) and fires
// OnReconnectSuccess when that worked. The handlers are called directly, on the GUI thread.
class QB_API TReconnector : public QObject {
    Q_OBJECT
public:
    explicit TReconnector(QObject* parent = nullptr);

    int RetryInterval = 5000;  // ms
    TUserConnection* UserConn = nullptr;

    void StartupMonitor();
    void StopMonitor();
    bool Monitoring() const { return timer_.isActive(); }

signals:
    void OnNeedReconnect(TReconnector* sender, bool& reconnect, bool& relogin);
    void OnReconnectSuccess(TReconnector* sender);

private:
    void retry();
    QTimer timer_;
    bool busy_ = false;
};
