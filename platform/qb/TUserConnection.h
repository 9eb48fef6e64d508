#pragma once
#include <QObject>
#include <QString>
#include <memory>

#include "QbExport.h"

class QbSession;

// The client's connection to the application server: the settings of the connection, a
// connect that logs in, and the session that every accessor call goes through. OnDisconnect is
// delivered on the GUI thread once per loss of an established connection (also when the
// program disconnects itself).
//
// Connect opens one TCP connection to RootNodeAddress:RootNodeAddressingPort (UserNodeAddress
// when the root address is blank); the server serves the same protocol on its task and message
// ports, so those settings are kept but not needed. Calling Connect while connected replaces
// the session without an OnDisconnect.
class QB_API TUserConnection : public QObject {
    Q_OBJECT
public:
    explicit TUserConnection(QObject* parent = nullptr);
    ~TUserConnection() override;

    QString TransferKey;
    QString RootNodeId = QStringLiteral("china");
    QString RootNodeAddress;
    int RootNodeAddressingPort = 5880;
    int StandbyRootNodeAddressingPort = 5880;
    QString UserNodeId = QStringLiteral("china");
    QString UserNodeAddress;
    int UserNodeMsgPort = 5882;
    int UserNodeTaskPort = 5881;
    QString UserId;
    QString UserPassword;
    bool InIntraWeb = false;
    int UserHeartbeatInterval = 150;  // kept as a setting; liveness uses the two values below
    bool BalanceQueryEnabled = false;
    int BalanceQueryInterval = 60;
    QString SDKVersion = QStringLiteral("4.2.7.0");
    // Connect gives up after this long; an idle connection pings every HeartbeatPeriodMs and
    // counts as lost when a ping stays unanswered for HeartbeatTimeoutMs.
    int ConnectTimeoutMs = 5000;
    int HeartbeatPeriodMs = 2000;
    int HeartbeatTimeoutMs = 6000;

    // Connects and logs in with the settings above; True when both succeeded.
    bool Connect();
    void Disconnect();
    bool Connected() const;
    QString LastError() const;

    // The live session, or nullptr; used by the accessor classes of this library.
    QbSession* Session() const;
    // The same session, kept alive for the length of a call even if the connection drops.
    std::shared_ptr<QbSession> SessionRef() const;

signals:
    void OnDisconnect(TUserConnection* sender);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
