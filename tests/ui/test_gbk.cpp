// Widths in GBK bytes: a Chinese character counts two and is never split.
#include <QtTest>

#include "Gbk.h"

namespace {
// n copies of one Chinese character; each counts two GBK bytes, so chinese(30) is 60 bytes.
QString chinese(int n) {
    return QString(n, QChar(0x4F1A));
}  // 会
// A single character outside the BMP, held in the QString as a surrogate pair of two QChar units.
const QString kSupplementary = QString::fromUcs4(U"\U00020000");
}  // namespace

class TestGbk : public QObject {
    Q_OBJECT
private slots:
    void length_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << QString("A01 x") << 5;
        QTest::newRow("chinese") << QString("签到成功！") << 10;
        QTest::newRow("mixed") << QString("(张三)") << 6;
        QTest::newRow("control characters") << QString("\r\n") << 2;
        // The surrogate pair counts two bytes in total, not two for each of its units, while a
        // single accented Latin letter also counts two.
        QTest::newRow("outside the BMP counts two") << kSupplementary << 2;
        QTest::newRow("accented latin") << QString("é") << 2;
    }
    void length() {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(GbkLength(text), bytes);
    }

    void left_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("head");
        // A meeting title of 60 bytes into the 50-byte column.
        QTest::newRow("60-byte chinese title") << chinese(30) << 50 << chinese(25);
        // 1 + 58 + 1 bytes make 60; within 50 bytes, "a" plus 24 characters use 49, and the 25th
        // character would end at byte 51, so it is dropped instead of split.
        QTest::newRow("60-byte title, chinese at byte 50")
            << "a" + chinese(29) + "b" << 50 << "a" + chinese(24);
        QTest::newRow("chinese would straddle") << "a" + chinese(30) << 50 << "a" + chinese(24);
        QTest::newRow("60 ascii") << QString(60, 'x') << 50 << QString(50, 'x');
        QTest::newRow("fits") << QString("会议A") << 50 << QString("会议A");
        QTest::newRow("exactly") << QString("会议") << 4 << QString("会议");
        QTest::newRow("one byte short") << QString("会议") << 3 << QString("会");
        // With 3 bytes, "ab" uses 2 and the pair needs 2, so the whole pair is left out rather
        // than cut between its two surrogates.
        QTest::newRow("surrogate pair kept whole") << "ab" + kSupplementary << 3 << QString("ab");
        QTest::newRow("surrogate pair fits") << "ab" + kSupplementary << 4 << "ab" + kSupplementary;
        QTest::newRow("zero") << QString("abc") << 0 << QString();
        QTest::newRow("negative") << QString("abc") << -1 << QString();
    }
    void left() {
        QFETCH(QString, text);
        QFETCH(int, maxBytes);
        QFETCH(QString, head);
        QCOMPARE(GbkLeft(text, maxBytes), head);
        // For every row the head never exceeds the limit in bytes, and the limit counts as 0 when
        // it is negative.
        QVERIFY(GbkLength(GbkLeft(text, maxBytes)) <= qMax(0, maxBytes));
    }

    void fill_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QChar>("fill");
        QTest::addColumn<QString>("padded");
        // The list style of the check-in list: number, name and time padded on the left.
        QTest::newRow("number with carriage returns")
            << QString("001") << 12 << QChar('\r') << QString(9, '\r') + "001";
        QTest::newRow("chinese name")
            << QString("(张三)") << 18 << QChar(' ') << QString(12, ' ') + "(张三)";
        QTest::newRow("exact width") << QString("会议") << 4 << QChar(' ') << QString("会议");
        // Text already wider than the width comes back unchanged.
        QTest::newRow("longer, never cut")
            << QString("2026-12-17 08:30:05") << 10 << QChar(' ') << QString("2026-12-17 08:30:05");
        QTest::newRow("empty") << QString() << 3 << QChar(' ') << QString("   ");
    }
    void fill() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QChar, fill);
        QFETCH(QString, padded);
        QCOMPARE(FillString(text, width, fill), padded);
    }
};

QTEST_GUILESS_MAIN(TestGbk)
#include "test_gbk.moc"
