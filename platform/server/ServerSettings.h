#pragma once
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

namespace qbserver {

struct ModuleEntry {
    QString fileName;  // as the client sees it, may hold a folder part ("sub\x.dll")
    int type = 0;
    QString version;  // empty or "auto": read from the file's version marker
};

struct Account {
    QString userId;
    QString passwordHash;  // crypto_pwhash_str (Argon2id), never the password
};

// The settings file of qbnode (JSON; format in platform/server/README.md). Relative paths are
// taken from the settings file's folder.
struct ServerSettings {
    QString listenAddress = QStringLiteral("127.0.0.1");
    int addressingPort = 5880;
    int taskPort = 5881;
    int msgPort = 5882;
    QString nodeId = QStringLiteral("china");
    QString transferKey;
    QList<Account> accounts;
    QString databaseFile = QStringLiteral("rollcall.db");
    QString moduleFolder = QStringLiteral("modules");
    QString upgradeFolder = QStringLiteral("upgradefiles");
    QMap<QString, QList<ModuleEntry>> moduleLists;
    quint32 maxFrameBytes = 64u << 20;
    int idleTimeoutSeconds = 300;
    // A transaction that runs no statement this long is rolled back: it would hold every other
    // writer for as long as its session lives.
    int idleTransactionSeconds = 30;
    int handshakeTimeoutSeconds = 10;
    int maxSessions = 256;
    // Limits of one request: the rows it reads, and its running time (shortened to the call's
    // own time-out when the client sends one).
    qint64 maxResultBytes = 64ll << 20;
    int statementTimeLimitSeconds = 60;
    // Connections that have not logged in yet, per address and in all: how many desks one
    // address, and all together, can bring at once. A new one beyond either limit ends the one
    // that has kept the server waiting longest for its next message, or is refused when none
    // has for a second.
    int maxPendingPerAddress = 64;
    int maxPendingConnections = 256;
    // Password checks at once (each takes the hash's memory); further logins wait their turn.
    int maxPasswordChecks = 4;
    QString baseDir;  // folder of the settings file
    // The file as loaded: the server side reads its own settings from it, and they are saved
    // again with the core's.
    QJsonObject all;

    bool Load(const QString& file, QString* error);
    bool Save(const QString& file, QString* error) const;
    QJsonObject ToJson() const;
    // An absolute path for a setting that may be relative to the settings file.
    QString Resolve(const QString& path) const;
    const QList<ModuleEntry>* FindModuleList(const QString& name) const;
};

// Argon2id at libsodium's interactive cost; fast selects its minimum cost (test fixtures).
QString HashPassword(const QString& password, bool fast = false);
bool VerifyPassword(const QString& hash, const QString& password);
// A hash of password at the highest cost among the accounts' hashes, so that checking it takes
// as long and as much memory as checking theirs.
QString HashPasswordLike(const QString& password, const QList<Account>& accounts);
// n printable characters (letters and digits) from the system's random source.
QString RandomKey(int n = 22);

// Writes a fresh settings file (random transfer key, one account with a random password) into
// dir and answers, as JSON text, what the client needs: its connection parameters with the
// account enciphered under a fresh account key, and that key.
// addOwn adds the server side's own settings.
bool InitSettings(const QString& dir, const QString& userId, QString* clientText, QString* error,
                  const std::function<void(QJsonObject&)>& addOwn = {});

}  // namespace qbserver
