// The account cipher: what Encrypt seals, Decrypt opens with the same key and nothing else.
#include <QRegularExpression>
#include <QtTest>

#include "QbRoutines.h"

namespace {
// The wrong-key row below differs from this key only in its last character.
const QString kKey = QStringLiteral("Ab3$kq9Zx!pL0mN7vR2tY%");  // 22 printable characters
// A sealed text is 40 bytes longer than the UTF-8 plain text, so the hex is 2 × (40 + bytes)
// characters; sa gives 2 × 42 = 84.
constexpr int kOverheadBytes = 24 + 16;                         // nonce and MAC

QString sealed(const QString& plain) {
    QString hex;
    if (!Encrypt(plain, kKey, &hex))
        qFatal("Encrypt failed");
    return hex;
}

QString flipHexDigit(QString hex, int at) {
    // The digit always changes: 0 becomes 1, and any other digit becomes 0.
    hex[at] = hex[at] == QChar('0') ? QChar('1') : QChar('0');
    return hex;
}
}  // namespace

class TestAccountCipher : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data() {
        QTest::addColumn<QString>("plain");
        QTest::newRow("user id") << QString("sa");
        QTest::newRow("empty") << QString();
        QTest::newRow("chinese and digits") << QString("签到管理员123");
        QTest::newRow("long") << QString(500, QChar('x'));
    }
    void roundTrip() {
        QFETCH(QString, plain);
        const QString hex = sealed(plain);
        // Encrypt writes uppercase hex, yet Decrypt also accepts lowercase.
        QVERIFY(QRegularExpression("^[0-9A-F]+$").match(hex).hasMatch());
        QCOMPARE(hex.size(), 2 * (kOverheadBytes + plain.toUtf8().size()));
        QString back = "untouched";
        QVERIFY(Decrypt(hex, kKey, &back));
        QCOMPARE(back, plain);
        QVERIFY(Decrypt(hex.toLower(), kKey, &back));
        QCOMPARE(back, plain);
    }

    // Sealing the same text twice gives different output, because each call takes a new nonce.
    void freshNonceEachTime() { QVERIFY(sealed("sa") != sealed("sa")); }

    void refused_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("key");
        const QString good = sealed("password");
        QTest::newRow("wrong key") << good << QString("Ab3$kq9Zx!pL0mN7vR2tY&");
        QTest::newRow("empty key") << good << QString();
        // Digit 3 lies in the nonce, digit 2*24+5 in the MAC after the 48 nonce digits, and the
        // last digit in the encrypted text. A change in any part must be refused.
        QTest::newRow("altered nonce") << flipHexDigit(good, 3) << kKey;
        QTest::newRow("altered mac") << flipHexDigit(good, 2 * 24 + 5) << kKey;
        QTest::newRow("altered text") << flipHexDigit(good, good.size() - 1) << kKey;
        QTest::newRow("cut short") << good.left(good.size() - 2) << kKey;
        QTest::newRow("shorter than nonce and mac") << good.left(2 * kOverheadBytes - 2) << kKey;
        QTest::newRow("empty text") << QString() << kKey;
        QTest::newRow("odd length") << good + "A" << kKey;
        QTest::newRow("not hex") << QString(good).replace(10, 2, "ZZ") << kKey;
        QTest::newRow("blank inside") << QString(good).replace(10, 2, " 0") << kKey;
        QTest::newRow("non-latin") << QString(good).replace(10, 1, "签") << kKey;
        QTest::newRow("plain text as cipher") << QString("sa") << kKey;
    }
    void refused() {
        QFETCH(QString, hex);
        QFETCH(QString, key);
        QString plain = "untouched";
        // A refused Decrypt must leave the output string as it was.
        QVERIFY(!Decrypt(hex, key, &plain));
        QCOMPARE(plain, QString("untouched"));
    }

    void encryptRefusesEmptyKey() {
        QString hex = "untouched";
        // An empty key is refused without writing the output.
        QVERIFY(!Encrypt("sa", QString(), &hex));
        QCOMPARE(hex, QString("untouched"));
    }
};

QTEST_GUILESS_MAIN(TestAccountCipher)
#include "test_accountcipher.moc"
