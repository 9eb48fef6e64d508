// The bulk SMS rules that need no window: the mobile-number test, batches, templates, the image
// address, the form body, the shortening reply, the settings addresses and how long a number
// file takes to send.
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>

#include "NumberFile.h"
#include "OutreachSettings.h"
#include "SmsRules.h"

using namespace Outreach;

// Data-driven tests of the rule functions from the included headers. Each _data slot feeds rows to
// the slot of the same name without the suffix, and the rows themselves are the rules being fixed.
class TestOutreachRules : public QObject {
    Q_OBJECT
private slots:
    // Passing rows start with 13, 15 or 18 and have exactly eleven ASCII digits. The failing 12,
    // 14 and 17 rows fix which second digits are allowed, not just the leading 1.
    void mobileNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("13") << "13812345678" << true;
        QTest::newRow("15") << "15012345678" << true;
        QTest::newRow("18") << "18999999999" << true;
        // Surrounding blanks, a tab included, are trimmed before the check. A blank between the
        // digits still fails.
        QTest::newRow("blanks around") << "  13812345678\t" << true;
        QTest::newRow("12") << "12812345678" << false;
        QTest::newRow("14") << "14712345678" << false;
        QTest::newRow("17") << "17712345678" << false;
        QTest::newRow("ten digits") << "1381234567" << false;
        QTest::newRow("twelve digits") << "138123456789" << false;
        QTest::newRow("letter among the nine") << "1381234a678" << false;
        // Each of these rows is eleven characters long and has an allowed prefix, so only the rule
        // that every remaining character be a digit rejects them.
        QTest::newRow("sign") << "13-12345678" << false;
        QTest::newRow("plus sign") << "13+12345678" << false;
        QTest::newRow("hex prefix") << "13$1234ABCD" << false;
        QTest::newRow("blank inside") << "13 12345678" << false;
        // Full-width digits are digits to Unicode but must fail: only ASCII 0 to 9 count.
        QTest::newRow("full-width digits") << QStringLiteral("13８１２３４５６７８") << false;
        // Empty text fails instead of being passed as nothing to check.
        QTest::newRow("empty") << "" << false;
    }
    void mobileNumber() {
        QFETCH(QString, text);
        QFETCH(bool, passes);
        QCOMPARE(IsMobileNumber(text), passes);
    }

    // AddToBatch returns false for a number already in the batch and leaves the batch unchanged.
    // The batch is therefore a comma-separated list of first occurrences in the order added, with
    // no leading or trailing comma.
    void batchesKeepFirstOccurrences() {
        QString batch;
        QVERIFY(AddToBatch(batch, "13800000001"));
        QVERIFY(AddToBatch(batch, "15900000002"));
        QVERIFY(!AddToBatch(batch, "13800000001"));
        QVERIFY(AddToBatch(batch, "18600000003"));
        QCOMPARE(batch, QStringLiteral("13800000001,15900000002,18600000003"));
    }

    void sendTime() {
        const QDateTime picked(QDate(2026, 5, 6), QTime(7, 8, 9));
        // With scheduling off the answer is a null QString. With it on, the picked time is written
        // to the minute, so the 9 seconds are dropped.
        QCOMPARE(SendTimeText(false, picked), QString());
        QCOMPARE(SendTimeText(true, picked), QStringLiteral("2026-05-06 07:08"));
    }

    // FillTemplate replaces the name and card placeholders in any letter case. The card value
    // keeps its blanks, so " A1 " stays padded. {url} is left untouched for FillLink, which also
    // matches it in any case.
    void templatePlaceholdersIgnoreCase() {
        const QString text =
            QStringLiteral("{Name}/{name}/{NAME}:{CardID},{cardid},{CardId} {url}{URL}");
        const QString filled = FillTemplate(text, QStringLiteral(" A1 "), QStringLiteral("张三"));
        QCOMPARE(filled, QStringLiteral("张三/张三/张三: A1 , A1 , A1  {url}{URL}"));
        QCOMPARE(FillLink(filled, QStringLiteral("http://t/1")),
                 QStringLiteral("张三/张三/张三: A1 , A1 , A1  http://t/1http://t/1"));
    }

    // The card becomes one percent-encoded path segment under /lakeside/ with .jpg appended. Plus
    // and ampersand become %2B and %26, and non-ASCII goes as percent-encoded UTF-8.
    void longImageUrl_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "A0001"
                               << "http://p:8080/lakeside/A0001.jpg";
        QTest::newRow("plus and ampersand") << "K+1&2"
                                            << "http://p:8080/lakeside/K%2B1%262.jpg";
        QTest::newRow("chinese") << QStringLiteral("编号3")
                                 << "http://p:8080/lakeside/%E7%BC%96%E5%8F%B73.jpg";
        // Slash, question mark and hash in a card are encoded, so the card can neither leave
        // /lakeside/ nor start a query or fragment. The dots stay literal, but only inside the one
        // segment.
        QTest::newRow("a path cannot leave the folder")
            << "../x?y#z"
            << "http://p:8080/lakeside/..%2Fx%3Fy%23z.jpg";
    }
    void longImageUrl() {
        QFETCH(QString, card);
        QFETCH(QString, url);
        QCOMPARE(LongImageUrl(QStringLiteral("http://p:8080"), card), url);
    }

    // Each field encoded on its own: a "+" goes as %2B (a receiver reads a bare "+" as a blank),
    // "&" and "=" inside a value cannot start another field.
    void formBody_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("one field")
            << QStringList{"url=http://a/b.jpg"} << QByteArray("url=http%3A%2F%2Fa%2Fb.jpg");
        QTest::newRow("plus ampersand equals")
            << QStringList{"url=a+b&c=d"} << QByteArray("url=a%2Bb%26c%3Dd");
        QTest::newRow("chinese") << QStringList{QStringLiteral("url=照片")}
                                 << QByteArray("url=%E7%85%A7%E7%89%87");
        // A blank in a value is sent as %20, not as a plus.
        QTest::newRow("two fields") << QStringList{"a=1", "b= 2"} << QByteArray("a=1&b=%202");
        // A field with no "=" is sent with an empty value.
        QTest::newRow("no value") << QStringList{"flag"} << QByteArray("flag=");
    }
    void formBody() {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, body);
        QCOMPARE(EncodeFormFields(fields), body);
    }

    // A null expected link marks a reply that must be refused. A non-null one is the exact link
    // ShortLinkOfReply must hand back.
    void shortLinkReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("link");  // null: a failed attempt
        // A reply passes only as a JSON object whose status is the number 0 and whose tinyurl is a
        // non-blank string. The text "0", a number for tinyurl and an array around the object all
        // fail.
        QTest::newRow("made") << R"({"status":0,"tinyurl":"http://t.cn/x"})"
                              << "http://t.cn/x";
        QTest::newRow("more members")
            << R"({"msg":"ok","status":0,"tinyurl":"http://t.cn/y","n":2})"
            << "http://t.cn/y";
        QTest::newRow("error") << "error" << QString();
        QTest::newRow("not JSON") << "<html>busy</html>" << QString();
        QTest::newRow("array") << R"([{"status":0,"tinyurl":"http://t.cn/x"}])" << QString();
        QTest::newRow("no tinyurl") << R"({"status":0})" << QString();
        QTest::newRow("no status") << R"({"tinyurl":"http://t.cn/x"})" << QString();
        QTest::newRow("status 1") << R"({"status":1,"tinyurl":"http://t.cn/x"})" << QString();
        QTest::newRow("status -1") << R"({"status":-1,"tinyurl":"http://t.cn/x"})" << QString();
        QTest::newRow("status as text")
            << R"({"status":"0","tinyurl":"http://t.cn/x"})" << QString();
        QTest::newRow("tinyurl a number") << R"({"status":0,"tinyurl":5})" << QString();
        QTest::newRow("tinyurl blank") << R"({"status":0,"tinyurl":"  "})" << QString();
        QTest::newRow("empty") << "" << QString();
        // The link goes into every message as it is: only a plain web address of sensible
        // length passes.
        const auto made = [](const QString& link) {
            // The reply is built through QJsonDocument, so a line break or NUL in the link is
            // escaped and the reply is still valid JSON. Any rejection then comes from the link
            // check, not from parsing.
            return QString::fromUtf8(
                QJsonDocument(QJsonObject{{"status", 0}, {"tinyurl", link}}).toJson());
        };
        const QString longest = "http://t.cn/" + QString(256 - 12, 'a');
        // passes decides whether the expected column holds the link itself or a null string.
        const struct {
            const char* name;
            QString link;
            bool passes;
        } links[] = {
            {"https", "https://t.cn/x", true},
            {"Chinese and query", "http://t.test/链?k=+&v=1", true},
            {"256 characters", longest, true},
            {"257 characters", longest + "a", false},
            {"10000 characters", "http://t.cn/" + QString(10000, 'a'), false},
            {"line break", "http://t.cn/x\nSTOP", false},
            {"NUL", QStringLiteral("http://t.cn/x") + QChar(0) + "y", false},
            {"tab", "http://t.cn/\tx", false},
            {"DEL", "http://t.cn/\x7fx", false},
            {"C1 control", "http://t.cn/" + QString(QChar(0x85)) + "x", false},
            {"blank inside", "http://t.cn/a b", false},
            {"blank around", " http://t.cn/x", false},
            {"ideographic space", "http://t.cn/x" + QString(QChar(0x3000)), false},
            {"zero-width space", "http://t.cn/x" + QString(QChar(0x200b)), false},
            {"line separator", "http://t.cn/x" + QString(QChar(0x2028)), false},
            {"no scheme", "t.cn/x", false},
            {"javascript", "javascript:alert(1)", false},
            {"ftp", "ftp://t.cn/x", false},
            {"no host", "http:///x", false},
            {"plain text", "请回复TD退订", false},
        };
        // Each row is named after its case, so a failure reports which link broke. Blanks, the
        // control and separator characters tried here, schemes other than http and https, and a
        // missing host all fail.
        for (const auto& l : links)
            QTest::newRow(l.name) << made(l.link) << (l.passes ? l.link : QString());
    }
    void shortLinkReply() {
        QFETCH(QString, reply);
        QFETCH(QString, link);
        QString got;
        // The return value must match whether a link was expected. got is compared only on
        // success, so what a failed call leaves in it is not checked.
        QCOMPARE(ShortLinkOfReply(reply, &got), !link.isNull());
        if (!link.isNull())
            QCOMPARE(got, link);
    }

    void sendDuration_data() {
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<QString>("text");
        // The rows fit a rate of 120 lines a minute, rounded down. 119 lines stay under a minute,
        // 7199 / 120 = 59.99 gives 59 minutes, and 10000 / 120 = 83 gives 1 hour 23 minutes.
        QTest::newRow("none") << qint64(0) << "不到1分钟";
        QTest::newRow("119 lines") << qint64(119) << "不到1分钟";
        QTest::newRow("120 lines") << qint64(120) << "约1分钟";
        QTest::newRow("7199 lines") << qint64(7199) << "约59分钟";
        QTest::newRow("10000 lines") << qint64(10000) << "约1小时23分钟";
        // 1250000 / 120 = 10416 minutes, which is 7 days 5 hours 36 minutes. The expected text
        // drops the minutes once days are shown.
        QTest::newRow("1.25 million lines") << qint64(1250000) << "约7天5小时";
    }
    void sendDuration() {
        QFETCH(qint64, lines);
        QFETCH(QString, text);
        QCOMPARE(SendDurationText(lines), text);
    }

    // BaseAddress trims blanks and trailing slashes, and answers an empty string for any address
    // it refuses.
    void baseAddress_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("base");
        QTest::newRow("http") << "http://127.0.0.1:6850"
                              << "http://127.0.0.1:6850";
        QTest::newRow("trailing slashes") << " http://photos.example.org/img// "
                                          << "http://photos.example.org/img";
        QTest::newRow("https") << "https://s.example.org"
                               << "https://s.example.org";
        QTest::newRow("empty") << ""
                               << "";
        // Only http and https with a host pass. A missing scheme, a file or ftp scheme, an empty
        // host, a query, or a user name with password each cause the whole address to be refused,
        // not repaired.
        QTest::newRow("no scheme") << "127.0.0.1:6850"
                                   << "";
        QTest::newRow("file") << "file:///etc"
                              << "";
        QTest::newRow("ftp") << "ftp://x.org"
                             << "";
        QTest::newRow("no host") << "http://"
                                 << "";
        QTest::newRow("query") << "http://x.org/?a=1"
                               << "";
        QTest::newRow("user") << "http://me:pw@x.org"
                              << "";
    }
    void baseAddress() {
        QFETCH(QString, text);
        QFETCH(QString, base);
        QCOMPARE(BaseAddress(text), base);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestOutreachRules)
#include "test_outreach_rules.moc"
