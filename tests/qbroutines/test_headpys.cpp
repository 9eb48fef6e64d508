// Pinyin initials of names, as the category editor fills its initials box.
#include <QtTest>

#include "QbRoutines.h"

class TestHeadPYs : public QObject {
    Q_OBJECT
private slots:
    void initials_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("defaultChar");
        QTest::addColumn<QString>("initials");
        const QChar none;
        const QChar star('*');
        QTest::newRow("two characters") << QString("张三") << none << QString("zs");
        QTest::newRow("category name") << QString("教师") << none << QString("js");
        QTest::newRow("three characters") << QString("王小明") << star << QString("wxm");
        QTest::newRow("latin and digits only") << QString("Tom 123") << star << QString();
        QTest::newRow("mixed") << QString("A1张b三2") << star << QString("zs");
        QTest::newRow("blanks and ascii punctuation")
            << QString(" 李 四, ") << star << QString("ls");
        QTest::newRow("empty") << QString() << star << QString();
        // Readings that begin with a toned vowel keep the bare letter.
        QTest::newRow("toned vowels") << QString("爱恩欧") << none << QString("aeo");
        QTest::newRow("first reading of a polyphone") << QString("重庆") << none << QString("zq");
        // U+5159 is an ideograph that Unihan gives no Mandarin reading.
        QTest::newRow("ideograph without reading")
            << QString::fromUcs4(U"\u5F20\u5159\u4E09") << star << QString("z*s");
        QTest::newRow("no reading, default") << QString("张，三") << star << QString("z*s");
        QTest::newRow("no reading, no default") << QString("张，三") << none << QString("zs");
        QTest::newRow("accented latin has no reading") << QString("Café") << star << QString("*");
        QTest::newRow("full-width letter") << QString("Ａ班") << QChar('?') << QString("?b");
        // A character outside the BMP is one character, not two halves.
        QTest::newRow("supplementary character")
            << QString::fromUcs4(U"\U00020000张") << star << QString("hz");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << star << QString("*");
    }
    void initials() {
        QFETCH(QString, text);
        QFETCH(QChar, defaultChar);
        QFETCH(QString, initials);
        QCOMPARE(GetHeadPYs(text, defaultChar), initials);
    }

    // The table covers the common characters: every character of a sample of frequent
    // surnames and words gives a letter.
    void commonCharactersAllHaveInitials() {
        const QString sample = QStringLiteral(
            "赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施孔曹严华金魏陶姜会议签到管理软件学员类别"
            "参会人员短信发送记录");
        const QString initials = GetHeadPYs(sample, QChar('*'));
        QCOMPARE(initials.size(), sample.size());
        QVERIFY2(!initials.contains('*'), qPrintable(initials));
        QCOMPARE(initials.left(8), QString("zqslzwzw"));
    }
};

QTEST_GUILESS_MAIN(TestHeadPYs)
#include "test_headpys.moc"
