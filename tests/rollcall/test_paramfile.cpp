// The parameter file and the account key: what is accepted, what is refused, and that the
// account never lies in the file in clear.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "ParamFile.h"
#include "QbRoutines.h"

namespace {
const QString kKey = QStringLiteral("K3yK3yK3yK3yK3yK3yK3yK");

QJsonObject validObject() {
    QString id, password;
    Encrypt("client", kKey, &id);
    Encrypt("s3cret pass", kKey, &password);
    return QJsonObject{{"ModuleConfigFile", "rollcall.modules"},
                       {"TransferKey", "abcdefghijklmnopqrstuv"},
                       {"RootNodeAddress", "127.0.0.1"},
                       {"RootNodeAddressingPort", 6880},
                       {"UserId", id},
                       {"UserPassword", password}};
}

// A QVERIFY failure here returns only from this helper: the test function records the failure and
// still runs on, so a write error shows up again in the later checks.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
}  // namespace

class TestParamFile : public QObject {
    Q_OBJECT
private slots:
    // The parameter file's name is the program path with its extension, in any case such as
    // ".EXE", replaced by ".sys", or with ".sys" added when there is none. The key file's name is
    // the parameter file's path with ".sys" replaced by ".key".
    void names() {
        QCOMPARE(ParamFileOf("/opt/rc/bin/rollcall"), QString("/opt/rc/bin/rollcall.sys"));
        QCOMPARE(ParamFileOf("C:/rc/rollcall.EXE"), QString("C:/rc/rollcall.sys"));
        QCOMPARE(AccountKeyFileOf("/opt/rc/bin/rollcall.sys"), QString("/opt/rc/bin/rollcall.key"));
    }

    // Fields absent from validObject come back as defaults. Both node ids become "china", the
    // message and task ports become 5882 and 5881, and the user node address falls back to the
    // root node address, 127.0.0.1. The account comes back deciphered through the key file.
    void validWithDefaults() {
        QTemporaryDir dir;
        const QString param = dir.filePath("rollcall.sys"), key = dir.filePath("rollcall.key");
        writeFile(param, QJsonDocument(validObject()).toJson());
        QVERIFY(WriteAccountKey(key, kKey, nullptr));
        TConnectionSettings s;
        QString error;
        QVERIFY2(ReadParamFile(param, key, &s, &error), qPrintable(error));
        QCOMPARE(s.ModuleConfigFile, QString("rollcall.modules"));
        QCOMPARE(s.RootNodeId, QString("china"));
        QCOMPARE(s.UserNodeId, QString("china"));
        QCOMPARE(s.UserNodeAddress, QString("127.0.0.1"));
        QCOMPARE(s.RootNodeAddressingPort, 6880);
        QCOMPARE(s.UserNodeMsgPort, 5882);
        QCOMPARE(s.UserNodeTaskPort, 5881);
        QCOMPARE(s.UserId, QString("client"));
        QCOMPARE(s.UserPassword, QString("s3cret pass"));
    }

    // NewAccountKey gives 22 characters and a fresh value on each call. WriteAccountKey leaves the
    // key file at mode 0600. The written parameter file contains neither the clear account nor the
    // key itself.
    void roundTripKeepsAccountEnciphered() {
        QTemporaryDir dir;
        const QString param = dir.filePath("rollcall.sys"), key = dir.filePath("rollcall.key");
        const QString accountKey = NewAccountKey();
        QCOMPARE(accountKey.size(), 22);
        QVERIFY(accountKey != NewAccountKey());
        QVERIFY(WriteAccountKey(key, accountKey, nullptr));
        // Masking with 0777 drops the file-type bits of st_mode, so only the permission bits are
        // compared.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(key).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);

        TConnectionSettings s;
        s.ModuleConfigFile = "list";
        s.TransferKey = "abcdefghijklmnopqrstuv";
        s.RootNodeAddress = "10.1.2.3";
        s.UserNodeMsgPort = 7000;
        s.UserId = "operator";
        s.UserPassword = "pa55-word";
        QVERIFY(WriteParamFile(param, s, accountKey, nullptr));
        QFile file(param);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(!text.contains("pa55-word"));
        QVERIFY(!text.contains("operator"));
        QVERIFY(!text.contains(accountKey.toUtf8()));

        TConnectionSettings back;
        QVERIFY(ReadParamFile(param, key, &back, nullptr));
        QCOMPARE(back.UserId, s.UserId);
        QCOMPARE(back.UserPassword, s.UserPassword);
        // UserNodeAddress was never set, so it comes back as RootNodeAddress, 10.1.2.3.
        QCOMPARE(back.UserNodeAddress, QString("10.1.2.3"));
        QCOMPARE(back.UserNodeMsgPort, 7000);
    }

    // Every way the file can be wrong gives false with a reason, and nothing else.
    void refused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // An undefined value removes the key from a valid object; any other value replaces it.
        // Each row therefore differs from an accepted file in one field only.
        auto with = [](const char* key, const QJsonValue& value) {
            QJsonObject o = validObject();
            if (value.isUndefined())
                o.remove(key);
            else
                o.insert(key, value);
            return QJsonDocument(o).toJson();
        };
        // A missing file is read like an empty object, so the first complaint is about
        // ModuleConfigFile rather than about the file.
        QTest::newRow("missing file") << QByteArray("<none>") << "ModuleConfigFile";
        QTest::newRow("not JSON") << QByteArray("ModuleConfigFile=x") << "not JSON";
        QTest::newRow("empty") << QByteArray() << "not JSON";
        QTest::newRow("array") << QByteArray("[1,2]") << "JSON object";
        // The explicit length 5 keeps the embedded zero byte, which a plain C string would cut
        // off.
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01{", 5) << "not JSON";
        QTest::newRow("no ModuleConfigFile")
            << with("ModuleConfigFile", QJsonValue::Undefined) << "ModuleConfigFile";
        QTest::newRow("ModuleConfigFile number")
            << with("ModuleConfigFile", 5) << "ModuleConfigFile";
        QTest::newRow("blank TransferKey") << with("TransferKey", "   ") << "TransferKey";
        QTest::newRow("no TransferKey")
            << with("TransferKey", QJsonValue::Undefined) << "TransferKey";
        QTest::newRow("control in TransferKey") << with("TransferKey", "abc\x01") << "TransferKey";
        QTest::newRow("no address")
            << with("RootNodeAddress", QJsonValue::Undefined) << "RootNodeAddress";
        QTest::newRow("host name") << with("RootNodeAddress", "server.local") << "RootNodeAddress";
        QTest::newRow("bad user node address")
            << with("UserNodeAddress", "1.2.3") << "UserNodeAddress";
        // The resolver would read these parts as octal and connect to 192.168.1.8.
        QTest::newRow("zero-padded address")
            << with("RootNodeAddress", "192.168.001.010") << "RootNodeAddress";
        QTest::newRow("zero-padded user node")
            << with("UserNodeAddress", "10.0.0.01") << "UserNodeAddress";
        QTest::newRow("port 0") << with("RootNodeAddressingPort", 0) << "RootNodeAddressingPort";
        QTest::newRow("port 70000") << with("UserNodeMsgPort", 70000) << "UserNodeMsgPort";
        QTest::newRow("port fraction") << with("UserNodeTaskPort", 5881.5) << "UserNodeTaskPort";
        QTest::newRow("port text") << with("UserNodeTaskPort", "port") << "UserNodeTaskPort";
        QTest::newRow("no UserId") << with("UserId", QJsonValue::Undefined) << "UserId";
        // A value that is not an enciphered text is refused even though it is a string.
        QTest::newRow("clear password") << with("UserPassword", "s3cret") << "UserPassword";
        QString other;
        // The same account enciphered with a different key fails to decipher with the key in the
        // key file, so the error names UserId.
        Encrypt("client", "another key of 22 char", &other);
        QTest::newRow("other key") << with("UserId", other) << "UserId";
    }
    // ModuleConfigFile is preset to "untouched" to prove that a refused file leaves the settings
    // unchanged. The last check proves the error text never echoes the password.
    void refused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString param = dir.filePath("rollcall.sys"), key = dir.filePath("rollcall.key");
        if (content != "<none>")
            writeFile(param, content);
        QVERIFY(WriteAccountKey(key, kKey, nullptr));
        TConnectionSettings s;
        s.ModuleConfigFile = "untouched";
        QString error;
        QVERIFY(!ReadParamFile(param, key, &s, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(s.ModuleConfigFile, QString("untouched"));
        QVERIFY(!error.contains("s3cret"));
    }

    // The parameter file holds the transfer key: written for its owner only, also over an older
    // file that others could read.
    void paramFileOwnerOnly() {
        // The older file is first made readable by group and others (0644). After WriteParamFile
        // the mode must be 0600, and the folder must hold no file besides rollcall.sys.
        QTemporaryDir dir;
        const QString param = dir.filePath("rollcall.sys");
        writeFile(param, "{}");
        QVERIFY(QFile::setPermissions(
            param, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        TConnectionSettings s;
        s.ModuleConfigFile = "list";
        s.TransferKey = "abcdefghijklmnopqrstuv";
        s.RootNodeAddress = "10.1.2.3";
        s.UserId = "operator";
        QVERIFY(WriteParamFile(param, s, kKey, nullptr));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(param).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files) == QStringList{"rollcall.sys"});
    }

    // These are the edge values accepted: an all-zero address, an octet of 255, and the loopback
    // address.
    void addressesAccepted() {
        for (const char* address : {"0.0.0.0", "10.0.0.1", "192.168.100.255", "127.0.0.1"})
            QVERIFY2(IsIPv4Address(address), address);
    }

    // A port given as the JSON string "6882" is converted to a number. The text "port" in the
    // refused rows is refused.
    void portAsText() {
        QTemporaryDir dir;
        QJsonObject o = validObject();
        o.insert("UserNodeMsgPort", "6882");
        writeFile(dir.filePath("p.sys"), QJsonDocument(o).toJson());
        QVERIFY(WriteAccountKey(dir.filePath("p.key"), kKey, nullptr));
        TConnectionSettings s;
        QVERIFY(ReadParamFile(dir.filePath("p.sys"), dir.filePath("p.key"), &s, nullptr));
        QCOMPARE(s.UserNodeMsgPort, 6882);
    }

    // The key must stay its owner's: a key file others may read, or none at all, is refused.
    void accountKeyFile_data() {
        // A mode of -1 means no key file is written at all.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0600") << 0600 << kKey.toUtf8() << true;
        // Blanks and the newline around the key are trimmed, and a read-only mode for the owner
        // (0400) is enough.
        QTest::newRow("0400 with blanks") << 0400 << (" " + kKey.toUtf8() + " \n") << true;
        QTest::newRow("0644") << 0644 << kKey.toUtf8() << false;
        QTest::newRow("0660") << 0660 << kKey.toUtf8() << false;
        // A key file holding only blanks counts as empty and is refused.
        QTest::newRow("empty") << 0600 << QByteArray("  \n") << false;
        QTest::newRow("missing") << -1 << QByteArray() << false;
    }
    void accountKeyFile() {
        QFETCH(int, mode);
        QFETCH(QByteArray, content);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const QString param = dir.filePath("rollcall.sys"), key = dir.filePath("rollcall.key");
        writeFile(param, QJsonDocument(validObject()).toJson());
        // chmod runs after writeFile because QFile creates the file with the process's default
        // mode. Only the mode set here is under test.
        if (mode >= 0) {
            writeFile(key, content);
            QCOMPARE(::chmod(QFile::encodeName(key).constData(), mode_t(mode)), 0);
        }
        TConnectionSettings s;
        QString error;
        QCOMPARE(ReadParamFile(param, key, &s, &error), accepted);
        if (accepted)
            QCOMPARE(s.UserId, QString("client"));
        else
            QVERIFY2(error.contains("account key"), qPrintable(error));
        // Whether the file is accepted or refused, the error text never contains the key.
        QVERIFY(!error.contains(kKey));
    }
};

// Runs the tests with a QCoreApplication and no GUI, since nothing here shows a widget.
QTEST_GUILESS_MAIN(TestParamFile)
#include "test_paramfile.moc"
