#pragma once
#include <QString>

// The parameter file: a JSON object beside the program ("<program path>.sys") with the name of
// the module list on the server and the connection settings. The middleware account is kept
// enciphered in it (upper-case hex, see Encrypt/Decrypt); the account key lies apart from it in
// "<program path>.key", a file that only its owner may read.
//
// Keys (README.md, "The parameter file"):
//   "ModuleConfigFile"        the module list's name on the server            required
//   "TransferKey"             the transfer key the server shares              required
//   "RootNodeId"              root node id                                    default "china"
//   "RootNodeAddress"         the application server's IPv4 address          required
//   "RootNodeAddressingPort"  port                                            default 5880
//   "UserNodeId"              user node id                                    default "china"
//   "UserNodeAddress"         user node's IPv4 address                        default
//   RootNodeAddress "UserNodeMsgPort"         port default 5882 "UserNodeTaskPort"        port
//   default 5881 "UserId"                  the account's user id, enciphered               required
//   "UserPassword"            the account's password, enciphered              required
struct TConnectionSettings {
    QString ModuleConfigFile;
    QString TransferKey;
    QString RootNodeId = QStringLiteral("china");
    QString RootNodeAddress;
    int RootNodeAddressingPort = 5880;
    QString UserNodeId = QStringLiteral("china");
    QString UserNodeAddress;  // blank: the root node's address
    int UserNodeMsgPort = 5882;
    int UserNodeTaskPort = 5881;
    QString UserId;        // plain text once read
    QString UserPassword;  // plain text once read
};

// Four dotted decimal parts, each 0-255 without leading zeros. The short forms that inet_aton
// also takes ("1.2.3") are more likely typing errors than meant, and it reads "010" as octal.
bool IsIPv4Address(const QString& text);

// "<program path>.sys": a Windows program name loses its ".exe" first.
QString ParamFileOf(const QString& programPath);
// The account key file that belongs to a parameter file: ".sys" replaced by ".key".
QString AccountKeyFileOf(const QString& paramFile);

// Reads the parameter file and deciphers the account with the key from keyFile. A missing
// parameter file reads as an empty object. False, with the reason in *error (never a secret),
// when a file cannot be read, the text is not a JSON object, a required key is missing, or a
// value is unusable: wrong type, a blank or non-printable key, an address that is not IPv4, a
// port outside 1-65535, an account that does not decipher, a key file others may read.
bool ReadParamFile(const QString& paramFile, const QString& keyFile, TConnectionSettings* settings,
                   QString* error);

// Reads only the account key: its trimmed text, or false when the file is missing, empty,
// unreadable, or readable by anybody but its owner.
bool ReadAccountKey(const QString& keyFile, QString* key, QString* error);

// A fresh account key: 22 characters from letters and digits, from the system's random source.
QString NewAccountKey();

// Writes the key file with owner-only permissions from the start (never briefly readable by
// others) and replaces an existing one in one step.
bool WriteAccountKey(const QString& keyFile, const QString& key, QString* error);

// Writes the parameter file, enciphering the account with the key. The file is replaced in one
// step, so a reader never sees half of it, and only its owner may read it (it holds the
// transfer key).
bool WriteParamFile(const QString& paramFile, const TConnectionSettings& settings,
                    const QString& key, QString* error);
