/*
 * Reads and writes the connection parameter file, a JSON object whose account members are
 * enciphered with a key kept in a separate account key file. ReadParamFile checks each member in a
 * fixed order and reads the key file only after the plain members pass. It fills the settings only
 * when every step succeeds. Both the key file and the parameter file are written to a mode 0600
 * temporary file that is then renamed over the target, so neither is ever readable by others.
 */
#include "ParamFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "QbRoutines.h"

namespace {

// Far above any real parameter file; a bigger one is refused rather than read into memory.
constexpr qint64 kMaxFileSize = 1 << 20;

// Answers false so callers can write return fail(...); error may be null.
bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

// Only ASCII 0x20 to 0x7E pass; an empty text passes too, so callers test for emptiness on their
// own.
bool printable(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

}  // namespace

bool IsIPv4Address(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        // A part of one to three characters that toInt reads as 0 to 255 goes on; "256", "" and
        // "1a" fail here.
        if (part.isEmpty() || part.size() > 3 || part.toInt(&ok) > 255 || !ok)
            return false;
        // The system's resolver reads "010" as octal 8: a leading zero would reach another host.
        if (part.size() > 1 && part.front() == QLatin1Char('0'))
            return false;
        // Lets through only the ASCII digits 0 to 9, not other Unicode digits or a sign such as
        // "+1".
        for (QChar c : part)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
    }
    return true;
}

namespace {

// A string member: absent gives the fallback; any other type is unusable.
bool readText(const QJsonObject& object, const char* key, bool required, const QString& fallback,
              QString* out, QString* error) {
    const QJsonValue value = object.value(QLatin1String(key));
    // Absent and blank after trimming are treated alike: an error when required, else the
    // fallback; present text is stored trimmed.
    if (value.isUndefined()) {
        if (required)
            return fail(error, QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
        *out = fallback;
        return true;
    }
    // A number or null where text is expected fails even when the member is optional.
    if (!value.isString())
        return fail(error, QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        if (required)
            return fail(error, QStringLiteral("\"%1\" is blank").arg(QLatin1String(key)));
        *out = fallback;
        return true;
    }
    *out = text;
    return true;
}

// A port: a whole JSON number or a text of digits, 1 to 65535; absent gives the fallback.
bool readPort(const QJsonObject& object, const char* key, int fallback, int* out, QString* error) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        *out = fallback;
        return true;
    }
    // -1 stays when a string does not parse or the value is neither a number nor a string, so the
    // range test below rejects it.
    double number = -1;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const int parsed = value.toString().trimmed().toInt(&ok);
        if (ok)
            number = parsed;
    }
    // The || stops at the range tests, so int(number) only runs on values from 1 to 65535; 80.5
    // then fails as not whole.
    if (number < 1 || number > 65535 || number != double(int(number)))
        return fail(error, QStringLiteral("\"%1\" is not a port number").arg(QLatin1String(key)));
    *out = int(number);
    return true;
}

// mkstemp makes the file with mode 0600, so it is never readable by others, not even while it
// is written; the rename replaces the old file in one step.
bool writeOwnerOnly(const QString& path, const QByteArray& bytes, QString* error) {
    // The temporary file sits beside the target, so the rename stays within one file system;
    // mkstemp replaces the six X with a unique suffix.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(error, QStringLiteral("cannot write %1: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // fsync before the rename puts the bytes on disk before the target's name points at them.
    const bool written =
        ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temp.constData());
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    return true;
}

bool decipher(const QJsonObject& object, const char* key, const QString& accountKey, QString* out,
              QString* error) {
    QString hex;
    // The enciphered member is required and must not be blank; an absent or blank one fails before
    // Decrypt is called.
    if (!readText(object, key, true, QString(), &hex, error))
        return false;
    if (!Decrypt(hex, accountKey, out))
        return fail(error, QStringLiteral("\"%1\" does not decipher with the account key")
                               .arg(QLatin1String(key)));
    return true;
}

}  // namespace

QString ParamFileOf(const QString& programPath) {
    QString base = programPath;
    // "app.EXE" gives "app.sys"; a path without ".exe" just gains ".sys".
    if (base.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    return base + QStringLiteral(".sys");
}

QString AccountKeyFileOf(const QString& paramFile) {
    QString base = paramFile;
    // Only a lower-case ".sys" is replaced: "app.sys" gives "app.key", "app.SYS" gives
    // "app.SYS.key".
    if (base.endsWith(QStringLiteral(".sys")))
        base.chop(4);
    return base + QStringLiteral(".key");
}

bool ReadAccountKey(const QString& keyFile, QString* key, QString* error) {
    const QByteArray path = QFile::encodeName(keyFile);
    struct stat st {};
    // stat comes before open, so a file that is not regular or that others may read is refused
    // without being opened.
    if (::stat(path.constData(), &st) != 0)
        return fail(error, QStringLiteral("account key file %1: %2")
                               .arg(keyFile, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(st.st_mode))
        return fail(error, QStringLiteral("account key file %1 is not a file").arg(keyFile));
    // Any group or other bit fails, even execute alone: 0640 and 0601 are refused, while 0600 and
    // 0400 pass.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return fail(error,
                    QStringLiteral("account key file %1 may be read by others (chmod 600 it)")
                        .arg(keyFile));
    QFile file(keyFile);
    if (st.st_size > kMaxFileSize || !file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("account key file %1 cannot be read").arg(keyFile));
    // Trimming removes the newline that WriteAccountKey appends.
    const QString text = QString::fromUtf8(file.read(kMaxFileSize)).trimmed();
    if (text.isEmpty() || !printable(text))
        return fail(error, QStringLiteral("account key file %1 holds no usable key").arg(keyFile));
    *key = text;
    return true;
}

bool ReadParamFile(const QString& paramFile, const QString& keyFile, TConnectionSettings* settings,
                   QString* error) {
    QJsonObject object;
    QFile file(paramFile);
    // A missing file leaves the object empty, so it is reported as "ModuleConfigFile" is missing
    // rather than as a file error.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return fail(error, QStringLiteral("%1 cannot be read").arg(paramFile));
        // The size is checked after the open but before readAll reads the file.
        if (file.size() > kMaxFileSize)
            return fail(error, QStringLiteral("%1 is too big").arg(paramFile));
        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
        if (parse.error != QJsonParseError::NoError)
            return fail(error,
                        QStringLiteral("%1 is not JSON: %2").arg(paramFile, parse.errorString()));
        if (!document.isObject())
            return fail(error, QStringLiteral("%1 does not hold a JSON object").arg(paramFile));
        object = document.object();
    }

    // Everything goes into a local copy, so a failure at any step leaves *settings as it was.
    TConnectionSettings s;
    if (!readText(object, "ModuleConfigFile", true, QString(), &s.ModuleConfigFile, error))
        return false;
    if (!readText(object, "TransferKey", true, QString(), &s.TransferKey, error))
        return false;
    if (!printable(s.TransferKey))
        return fail(error,
                    QStringLiteral("\"TransferKey\" holds characters that are not printable"));
    // Optional members fall back to the values TConnectionSettings starts with, passed here from s
    // itself.
    if (!readText(object, "RootNodeId", false, s.RootNodeId, &s.RootNodeId, error))
        return false;
    if (!readText(object, "RootNodeAddress", true, QString(), &s.RootNodeAddress, error))
        return false;
    if (!IsIPv4Address(s.RootNodeAddress))
        return fail(error, QStringLiteral("\"RootNodeAddress\" is not an IPv4 address"));
    if (!readPort(object, "RootNodeAddressingPort", s.RootNodeAddressingPort,
                  &s.RootNodeAddressingPort, error))
        return false;
    if (!readText(object, "UserNodeId", false, s.UserNodeId, &s.UserNodeId, error))
        return false;
    // An absent or blank user node address takes the root node address, which has just passed the
    // IPv4 check.
    if (!readText(object, "UserNodeAddress", false, s.RootNodeAddress, &s.UserNodeAddress, error))
        return false;
    if (!IsIPv4Address(s.UserNodeAddress))
        return fail(error, QStringLiteral("\"UserNodeAddress\" is not an IPv4 address"));
    if (!readPort(object, "UserNodeMsgPort", s.UserNodeMsgPort, &s.UserNodeMsgPort, error))
        return false;
    if (!readPort(object, "UserNodeTaskPort", s.UserNodeTaskPort, &s.UserNodeTaskPort, error))
        return false;
    // Both account members must be present before the key file is opened, so a file lacking them
    // is refused without its key being read.
    if (!object.contains(QStringLiteral("UserId")))
        return fail(error, QStringLiteral("\"UserId\" is missing"));
    if (!object.contains(QStringLiteral("UserPassword")))
        return fail(error, QStringLiteral("\"UserPassword\" is missing"));

    QString accountKey;
    if (!ReadAccountKey(keyFile, &accountKey, error))
        return false;
    if (!decipher(object, "UserId", accountKey, &s.UserId, error))
        return false;
    if (!decipher(object, "UserPassword", accountKey, &s.UserPassword, error))
        return false;
    // Only the user id must decipher to non-empty text; an empty password is accepted.
    if (s.UserId.isEmpty())
        return fail(error, QStringLiteral("\"UserId\" is blank"));
    *settings = s;
    return true;
}

QString NewAccountKey() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString key;
    // 22 characters from 62 letters and digits give about 131 bits, drawn from the system
    // generator.
    for (int i = 0; i < 22; ++i)
        key += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    return key;
}

bool WriteAccountKey(const QString& keyFile, const QString& key, QString* error) {
    return writeOwnerOnly(keyFile, key.toUtf8() + '\n', error);
}

bool WriteParamFile(const QString& paramFile, const TConnectionSettings& s, const QString& key,
                    QString* error) {
    QString userId, password;
    // Both values are enciphered first, so when Encrypt fails nothing is written and the old file
    // stays.
    if (!Encrypt(s.UserId, key, &userId) || !Encrypt(s.UserPassword, key, &password))
        return fail(error,
                    QStringLiteral("the account cannot be enciphered without an account key"));
    QJsonObject object;
    object.insert(QStringLiteral("ModuleConfigFile"), s.ModuleConfigFile);
    object.insert(QStringLiteral("TransferKey"), s.TransferKey);
    object.insert(QStringLiteral("RootNodeId"), s.RootNodeId);
    object.insert(QStringLiteral("RootNodeAddress"), s.RootNodeAddress);
    object.insert(QStringLiteral("RootNodeAddressingPort"), s.RootNodeAddressingPort);
    object.insert(QStringLiteral("UserNodeId"), s.UserNodeId);
    // An empty user node address is written as the root one, the same value ReadParamFile would
    // take for it.
    object.insert(QStringLiteral("UserNodeAddress"),
                  s.UserNodeAddress.isEmpty() ? s.RootNodeAddress : s.UserNodeAddress);
    object.insert(QStringLiteral("UserNodeMsgPort"), s.UserNodeMsgPort);
    object.insert(QStringLiteral("UserNodeTaskPort"), s.UserNodeTaskPort);
    object.insert(QStringLiteral("UserId"), userId);
    object.insert(QStringLiteral("UserPassword"), password);
    // It holds the transfer key: owner-only, like the key file.
    return writeOwnerOnly(paramFile, QJsonDocument(object).toJson(QJsonDocument::Indented), error);
}
