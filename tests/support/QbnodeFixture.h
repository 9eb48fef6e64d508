#pragma once
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

class TUserConnection;
class QObject;

// A real qbnode process for tests: a fresh SQLite file and settings in a temporary folder, free
// loopback ports, one account. The server can be stopped, killed and started again on the same
// ports and files. Query/Exec reach the SQLite file directly (with the server's SQL functions
// and collation) to check rows behind the server's back.
//
//   QbnodeFixture server;
//   QVERIFY2(server.Start(), qPrintable(server.LastError()));
//   auto conn = server.NewConnection();          // connected and logged in
//   TDBAccessor dba; dba.SetConnection(conn.get()); ...
//   QCOMPARE(server.Scalar("select count(*) from CHRY").toInt(), 3);
class QbnodeFixture {
public:
    QbnodeFixture();
    ~QbnodeFixture();
    QbnodeFixture(const QbnodeFixture&) = delete;
    QbnodeFixture& operator=(const QbnodeFixture&) = delete;

    // Settings merged over the fixture's own before each start ("IdleTimeoutSeconds",
    // "ModuleLists", ...).
    void SetSetting(const QString& key, const QJsonValue& value);
    // Starts qbnode with --seed-demo, which fills an empty register with the demo data.
    void SetSeedDemo(bool seed) { seedDemo_ = seed; }
    // Starts qbnode (first call: creates settings and database) and waits until it listens.
    bool Start();
    // Ends it with SIGTERM and waits; Kill ends it with SIGKILL.
    bool Stop();
    void Kill();
    bool Restart();
    bool IsRunning() const;
    // The server's process id while it runs, else 0 (to freeze it with SIGSTOP).
    qint64 Pid() const;

    QString Address() const { return QStringLiteral("127.0.0.1"); }
    int Port() const { return ports_[0]; }
    int TaskPort() const { return ports_[1]; }
    int MsgPort() const { return ports_[2]; }
    QString NodeId() const { return QStringLiteral("china"); }
    QString TransferKey() const { return transferKey_; }
    QString UserId() const { return QStringLiteral("tester"); }
    QString Password() const { return password_; }
    QString Dir() const { return dir_.path(); }
    QString SettingsFile() const;
    QString DatabaseFile() const;
    QString ModuleFolder() const;
    QString UpgradeFolder() const;
    QString QbnodePath() const;
    // What the server wrote to stderr so far.
    QString ServerLog() const;
    QString LastError() const { return error_; }

    // Free loopback ports for a server of a test's own.
    static QList<int> FreePorts(int count);

    // Applies the connection settings (address, port, key, account) to a connection.
    void Configure(TUserConnection* connection) const;
    // A configured connection; connected (and logged in) unless connect is false.
    std::unique_ptr<TUserConnection> NewConnection(bool connect = true) const;

    // Direct access to the database file.
    QList<QVariantList> Query(const QString& sql, const QVariantList& params = {}) const;
    QVariant Scalar(const QString& sql, const QVariantList& params = {}) const;
    bool Exec(const QString& sql, const QVariantList& params = {}) const;

private:
    void pickPorts();
    bool startOnce();
    bool writeSettings();
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    QJsonObject extra_;
    bool seedDemo_ = false;
    bool started_ = false;
    int ports_[3] = {0, 0, 0};
    QString transferKey_;
    QString password_;
    QString error_;
};
