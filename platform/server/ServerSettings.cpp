/*
 * Reads, checks and writes the node's JSON settings, and makes password hashes and random keys
 * with libsodium. Load copies each known key into a ServerSettings field, keeping the field's
 * current value when the key is absent, and keeps the whole object in all. ToJson starts from all
 * and writes the fields over it, so keys the struct does not know survive a save. Save writes that
 * object through a QSaveFile. InitSettings makes a new settings folder with a random transfer key
 * and a random password, saves the settings, and returns the client's parameters as JSON text.
 */
#include "ServerSettings.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <algorithm>

#include "QbRoutines.h"

namespace qbserver {

// Empty and absolute paths come back unchanged; relative ones are joined to baseDir, which Load
// sets, so they resolve against the settings file's folder only after a Load.
QString ServerSettings::Resolve(const QString& path) const {
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir(baseDir).absoluteFilePath(path);
}

// A linear scan rather than a QMap lookup, because the match ignores case and trims only the asked
// name, not the stored keys; with keys "Rollcall" and "rollcall", the first in QMap's
// case-sensitive order wins.
const QList<ModuleEntry>* ServerSettings::FindModuleList(const QString& name) const {
    for (auto it = moduleLists.cbegin(); it != moduleLists.cend(); ++it)
        if (it.key().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &it.value();
    return nullptr;
}

bool ServerSettings::Load(const QString& file, QString* error) {
    // Puts the file name in front of the reason and returns false, so each check can end Load with
    // return fail(...).
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file, why);
        return false;
    };
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // A file that parses but holds an array or a scalar fails here too; pe then reports no parse
    // error.
    if (!doc.isObject())
        return fail(QStringLiteral("not a JSON object (%1)").arg(pe.errorString()));
    const QJsonObject o = doc.object();
    // baseDir and all are replaced before any check, and a failed Load leaves every field read so
    // far in place.
    baseDir = QFileInfo(file).absolutePath();
    all = o;
    listenAddress = o.value(QLatin1String("ListenAddress")).toString(listenAddress);
    addressingPort = o.value(QLatin1String("AddressingPort")).toInt(addressingPort);
    taskPort = o.value(QLatin1String("TaskPort")).toInt(taskPort);
    msgPort = o.value(QLatin1String("MsgPort")).toInt(msgPort);
    nodeId = o.value(QLatin1String("NodeId")).toString(nodeId);
    // Unlike the others this has no fallback: a missing key leaves it empty, which the blank check
    // below refuses.
    transferKey = o.value(QLatin1String("TransferKey")).toString();
    databaseFile = o.value(QLatin1String("DatabaseFile")).toString(databaseFile);
    moduleFolder = o.value(QLatin1String("ModuleFolder")).toString(moduleFolder);
    upgradeFolder = o.value(QLatin1String("UpgradeFolder")).toString(upgradeFolder);
    // Read as a double and cast, so the check below sees the number truncated; the default 64u <<
    // 20 = 67108864 lies inside the allowed range.
    maxFrameBytes = quint32(o.value(QLatin1String("MaxFrameBytes")).toDouble(maxFrameBytes));
    idleTimeoutSeconds = o.value(QLatin1String("IdleTimeoutSeconds")).toInt(idleTimeoutSeconds);
    idleTransactionSeconds =
        o.value(QLatin1String("IdleTransactionSeconds")).toInt(idleTransactionSeconds);
    handshakeTimeoutSeconds =
        o.value(QLatin1String("HandshakeTimeoutSeconds")).toInt(handshakeTimeoutSeconds);
    maxSessions = o.value(QLatin1String("MaxSessions")).toInt(maxSessions);
    // Read as a double so that a byte count beyond int's range is kept.
    maxResultBytes =
        qint64(o.value(QLatin1String("MaxResultBytes")).toDouble(double(maxResultBytes)));
    statementTimeLimitSeconds =
        o.value(QLatin1String("StatementTimeLimitSeconds")).toInt(statementTimeLimitSeconds);
    maxPendingPerAddress =
        o.value(QLatin1String("MaxPendingPerAddress")).toInt(maxPendingPerAddress);
    maxPendingConnections =
        o.value(QLatin1String("MaxPendingConnections")).toInt(maxPendingConnections);
    maxPasswordChecks = o.value(QLatin1String("MaxPasswordChecks")).toInt(maxPasswordChecks);
    // The list is rebuilt from scratch. A non-object entry reads as an empty UserId and fails, and
    // the hash is checked only for its "$argon2" prefix.
    accounts.clear();
    for (const QJsonValue& a : o.value(QLatin1String("Accounts")).toArray()) {
        const QJsonObject ao = a.toObject();
        Account acc{ao.value(QLatin1String("UserId")).toString(),
                    ao.value(QLatin1String("PasswordHash")).toString()};
        if (acc.userId.isEmpty() || !acc.passwordHash.startsWith(QLatin1String("$argon2")))
            return fail(QStringLiteral("an account needs UserId and an Argon2 PasswordHash"));
        accounts << acc;
    }
    // Entries are not checked: a missing ModuleType reads as 0 and missing strings as empty.
    moduleLists.clear();
    const QJsonObject lists = o.value(QLatin1String("ModuleLists")).toObject();
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        QList<ModuleEntry> entries;
        for (const QJsonValue& e : it.value().toArray()) {
            const QJsonObject eo = e.toObject();
            entries << ModuleEntry{eo.value(QLatin1String("ModuleFileName")).toString(),
                                   eo.value(QLatin1String("ModuleType")).toInt(),
                                   eo.value(QLatin1String("ModuleVersion")).toString()};
        }
        moduleLists.insert(it.key(), entries);
    }
    // The checks come after everything is read, so every field holds the file's values even when
    // Load returns false.
    if (transferKey.trimmed().isEmpty())
        return fail(QStringLiteral("TransferKey must not be blank"));
    if (accounts.isEmpty())
        return fail(QStringLiteral("no account"));
    for (int p : {addressingPort, taskPort, msgPort})
        if (p < 1 || p > 65535)
            return fail(QStringLiteral("a port is out of range"));
    // Allowed range is 65536 (64 KiB) to 1073741824 (1 GiB), both ends included.
    if (maxFrameBytes < (64u << 10) || maxFrameBytes > (1u << 30))
        return fail(QStringLiteral("MaxFrameBytes out of range"));
    if (idleTimeoutSeconds < 1 || idleTransactionSeconds < 1 || handshakeTimeoutSeconds < 1 ||
        maxSessions < 1)
        return fail(QStringLiteral("time-outs and MaxSessions must be positive"));
    // 64 << 10 is 65536, the smallest result size accepted.
    if (maxResultBytes < (64 << 10) || statementTimeLimitSeconds < 1 || maxPendingPerAddress < 1 ||
        maxPendingConnections < 1 || maxPasswordChecks < 1)
        return fail(QStringLiteral(
            "MaxResultBytes (at least 65536), StatementTimeLimitSeconds, MaxPendingPerAddress, "
            "MaxPendingConnections and MaxPasswordChecks must be positive"));
    return true;
}

QJsonObject ServerSettings::ToJson() const {
    // Starting from the loaded object keeps keys the struct does not know; each known key is
    // overwritten by the field's current value.
    QJsonObject o = all;
    o.insert(QLatin1String("ListenAddress"), listenAddress);
    o.insert(QLatin1String("AddressingPort"), addressingPort);
    o.insert(QLatin1String("TaskPort"), taskPort);
    o.insert(QLatin1String("MsgPort"), msgPort);
    o.insert(QLatin1String("NodeId"), nodeId);
    o.insert(QLatin1String("TransferKey"), transferKey);
    QJsonArray acc;
    for (const Account& a : accounts)
        acc.append(QJsonObject{{QLatin1String("UserId"), a.userId},
                               {QLatin1String("PasswordHash"), a.passwordHash}});
    o.insert(QLatin1String("Accounts"), acc);
    o.insert(QLatin1String("DatabaseFile"), databaseFile);
    o.insert(QLatin1String("ModuleFolder"), moduleFolder);
    o.insert(QLatin1String("UpgradeFolder"), upgradeFolder);
    QJsonObject lists;
    for (auto it = moduleLists.cbegin(); it != moduleLists.cend(); ++it) {
        QJsonArray entries;
        for (const ModuleEntry& e : it.value())
            entries.append(QJsonObject{{QLatin1String("ModuleFileName"), e.fileName},
                                       {QLatin1String("ModuleType"), e.type},
                                       {QLatin1String("ModuleVersion"), e.version}});
        lists.insert(it.key(), entries);
    }
    o.insert(QLatin1String("ModuleLists"), lists);
    // Written as doubles, matching the way Load reads these two values back.
    o.insert(QLatin1String("MaxFrameBytes"), double(maxFrameBytes));
    o.insert(QLatin1String("IdleTimeoutSeconds"), idleTimeoutSeconds);
    o.insert(QLatin1String("IdleTransactionSeconds"), idleTransactionSeconds);
    o.insert(QLatin1String("HandshakeTimeoutSeconds"), handshakeTimeoutSeconds);
    o.insert(QLatin1String("MaxSessions"), maxSessions);
    o.insert(QLatin1String("MaxResultBytes"), double(maxResultBytes));
    o.insert(QLatin1String("StatementTimeLimitSeconds"), statementTimeLimitSeconds);
    o.insert(QLatin1String("MaxPendingPerAddress"), maxPendingPerAddress);
    o.insert(QLatin1String("MaxPendingConnections"), maxPendingConnections);
    o.insert(QLatin1String("MaxPasswordChecks"), maxPasswordChecks);
    return o;
}

bool ServerSettings::Save(const QString& file, QString* error) const {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any previous file as it was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // The file holds the transfer key: only its owner may read it.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QJsonDocument(ToJson()).toJson());
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

// Returns an empty string when libsodium cannot start or hashing fails; InitSettings relies on
// that to detect the failure. crypto_pwhash_str fills out with a NUL-terminated ASCII string,
// hence fromLatin1.
QString HashPassword(const QString& password, bool fast) {
    if (sodium_init() < 0)
        return {};
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const auto ops = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str(out, pw.constData(), size_t(pw.size()), ops, mem) != 0)
        return {};
    return QString::fromLatin1(out);
}

// False both for a wrong password and for a hash that libsodium cannot read.
bool VerifyPassword(const QString& hash, const QString& password) {
    if (sodium_init() < 0)
        return false;
    const QByteArray h = hash.toLatin1(), pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), size_t(pw.size())) == 0;
}

// Splitting "$argon2id$v=19$m=65536,t=2,p=1$…" on '$' gives "", "argon2id", "v=19", then
// "m=65536,t=2,p=1" as parts[3]. Costs start at libsodium's minimum and only rise; the p value is
// parsed but not used, and the result is always Argon2id.
QString HashPasswordLike(const QString& password, const QList<Account>& accounts) {
    if (sodium_init() < 0)
        return {};
    // "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$salt$hash"
    unsigned long long ops = crypto_pwhash_OPSLIMIT_MIN;
    size_t mem = crypto_pwhash_MEMLIMIT_MIN;
    for (const Account& a : accounts) {
        const QStringList parts = a.passwordHash.split(u'$');
        if (parts.size() < 4)
            continue;
        for (const QString& kv : parts[3].split(u',')) {
            bool ok = false;
            // mid(2) drops the "m=" or "t=" prefix; a value that is not a number is skipped.
            const qulonglong v = kv.mid(2).toULongLong(&ok);
            if (!ok)
                continue;
            // m is in KiB, so m=65536 gives 67108864 bytes; a value whose byte count would pass
            // MEMLIMIT_MAX is ignored rather than capped.
            if (kv.startsWith(QLatin1String("m=")) && v <= crypto_pwhash_MEMLIMIT_MAX / 1024)
                mem = std::max(mem, size_t(v) * 1024);
            if (kv.startsWith(QLatin1String("t=")) && v <= crypto_pwhash_OPSLIMIT_MAX)
                ops = std::max<unsigned long long>(ops, v);
        }
    }
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, pw.constData(), size_t(pw.size()), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QString::fromLatin1(out);
}

QString RandomKey(int n) {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    if (sodium_init() < 0)
        return {};
    QString s;
    for (int i = 0; i < n; ++i)
        s += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return s;
}

bool InitSettings(const QString& dir, const QString& userId, QString* clientText, QString* error,
                  const std::function<void(QJsonObject&)>& addOwn) {
    QDir d(dir);
    if (!d.mkpath(QStringLiteral(".")) || !d.mkpath(QStringLiteral("modules")) ||
        !d.mkpath(QStringLiteral("upgradefiles"))) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    const QString file = d.absoluteFilePath(QStringLiteral("qbnode.json"));
    // An existing settings file is never overwritten.
    if (QFileInfo::exists(file)) {
        if (error)
            *error = QStringLiteral("%1 exists; remove it first to start afresh").arg(file);
        return false;
    }
    // Node id, address and ports keep the struct's defaults; only the key and the account are new.
    ServerSettings s;
    s.transferKey = RandomKey(22);
    const QString password = RandomKey(22);
    s.accounts << Account{userId, HashPassword(password)};
    s.moduleLists.insert(QStringLiteral("rollcall"), {});
    // addOwn edits s.all, which ToJson starts from, so its keys reach the file; a key it sets that
    // the struct also knows is overwritten by the field.
    if (addOwn)
        addOwn(s.all);
    if (s.accounts.first().passwordHash.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot hash the password");
        return false;
    }
    // From here on the plain password exists only in the client text built below.
    if (!s.Save(file, error))
        return false;
    // A third random key, separate from the transfer key and the password; it travels beside the
    // enciphered values in the client text.
    const QString accountKey = RandomKey(22);
    QString encUser, encPassword;
    if (!Encrypt(userId, accountKey, &encUser) || !Encrypt(password, accountKey, &encPassword)) {
        if (error)
            *error = QStringLiteral("cannot encipher the account");
        return false;
    }
    // The root node and the user node are both this node, with the same id and address and the
    // ports taken from the defaults.
    QJsonObject params{{QLatin1String("ModuleConfigFile"), QStringLiteral("rollcall")},
                       {QLatin1String("TransferKey"), s.transferKey},
                       {QLatin1String("RootNodeId"), s.nodeId},
                       {QLatin1String("RootNodeAddress"), s.listenAddress},
                       {QLatin1String("RootNodeAddressingPort"), s.addressingPort},
                       {QLatin1String("UserNodeId"), s.nodeId},
                       {QLatin1String("UserNodeAddress"), s.listenAddress},
                       {QLatin1String("UserNodeMsgPort"), s.msgPort},
                       {QLatin1String("UserNodeTaskPort"), s.taskPort},
                       {QLatin1String("UserId"), encUser},
                       {QLatin1String("UserPassword"), encPassword}};
    *clientText =
        QString::fromUtf8(QJsonDocument(QJsonObject{{QLatin1String("Parameters"), params},
                                                    {QLatin1String("AccountKey"), accountKey}})
                              .toJson());
    return true;
}

}  // namespace qbserver
