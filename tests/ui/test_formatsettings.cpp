// Process-wide date and time formats in the class library's notation.
#include <QtTest>

#include "FormatSettings.h"
#include "QBException.h"

namespace {
// A fixed moment whose month, day, hour, minute and second all have one digit and whose
// milliseconds are 45, so each row shows whether a specifier pads (for example "d" gives 5 and
// "dd" gives 05) and whether "zzz" gives 045.
const QDateTime kMoment(QDate(2026, 1, 5), QTime(8, 3, 7, 45));
}

// SetSysDateFormat and SetFormatSettings change settings shared by the whole process, so the
// values read once at the start are put back after every slot and data row, keeping one row's
// forced formats out of the next.
class TestFormatSettings : public QObject {
    Q_OBJECT
    FormatSettings defaults_;

private slots:
    void initTestCase() { defaults_ = GetFormatSettings(); }
    void cleanup() { SetFormatSettings(defaults_); }

    // Before anything is forced, the defaults give a slash date with no padding and an unpadded
    // hour; after SetSysDateFormat, dates are zero-padded with '-' and hours get two digits.
    void defaultsUntilForced() {
        QCOMPARE(DateToStr(kMoment.date()), QString("2026/1/5"));
        QCOMPARE(TimeToStr(kMoment.time()), QString("8:03:07"));
        SetSysDateFormat();
        QCOMPARE(DateToStr(kMoment.date()), QString("2026-01-05"));
        QCOMPARE(TimeToStr(kMoment.time()), QString("08:03:07"));
        QCOMPARE(DateTimeToStr(kMoment), QString("2026-01-05 08:03:07"));
        const FormatSettings forced = GetFormatSettings();
        QCOMPARE(forced.ShortDateFormat, QString("yyyy-MM-dd"));
        // The stored format keeps the library's "nn" for minutes, and only the conversion turns it
        // into Qt's "mm".
        QCOMPARE(forced.LongTimeFormat, QString("hh:nn:ss"));
        QCOMPARE(forced.DateSeparator, QChar('-'));
    }

    void format_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("qtFormat");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << "yyyy-MM-dd"
                              << "yyyy-MM-dd"
                              << "2026-01-05";
        QTest::newRow("time, nn minutes") << "hh:nn:ss"
                                          << "hh:mm:ss"
                                          << "08:03:07";
        // The log line stamp: capitals, and mm after an hour meaning minutes.
        QTest::newRow("log stamp") << "YYYY-MM-DD hh:mm:ss zzz "
                                   << "yyyy-MM-dd hh:mm:ss zzz "
                                   << "2026-01-05 08:03:07 045 ";
        // In "yymmddhhnnss" the "mm" right after the year is the month and "nn" is the minutes, so
        // 2026-01-05 08:03:07 gives 26 01 05 08 03 07.
        QTest::newRow("log file name") << "yymmddhhnnss"
                                       << "yyMMddhhmmss"
                                       << "260105080307";
        // "/" and ":" stand for the separators in the settings rather than for literal text; after
        // SetSysDateFormat the date separator is '-', so "yyyy/m/d" becomes "yyyy-M-d", and "n"
        // after "h" is minutes without padding, giving 8:3.
        QTest::newRow("separators from the settings") << "yyyy/m/d h:n"
                                                      << "yyyy-M-d h:m"
                                                      << "2026-1-5 8:3";
        // Single-quoted text, double-quoted text and a bare character that is no specifier, such
        // as 日, all become single-quoted Qt literals, and literal text that follows on directly is
        // merged into one quoted run.
        QTest::newRow("quoted and chinese literals") << "yyyy'年'm\"月\"d日 'at' hh"
                                                     << "yyyy'年'M'月'd'日 at 'hh"
                                                     << "2026年1月5日 at 08";
        // A single quote inside a double-quoted literal is doubled for Qt, which reads '' as one
        // quote character.
        QTest::newRow("quote inside literal") << "\"it's\" yyyy"
                                              << "'it''s 'yyyy"
                                              << "it's 2026";
        QTest::newRow("12-hour clock") << "h:nn am/pm"
                                       << "h:mm ap"
                                       << "8:03 am";
        // "c" expands to the short date format from the settings, a space, then the long time
        // format.
        QTest::newRow("short date and long time") << "c"
                                                  << "yyyy-MM-dd hh:mm:ss"
                                                  << "2026-01-05 08:03:07";
        QTest::newRow("month name") << "d mmm yyyy"
                                    << "d MMM yyyy"
                                    << "5 Jan 2026";
        // A letter that is no specifier is kept as quoted literal text, together with the space in
        // front of it.
        QTest::newRow("letters that are no specifiers") << "yyyy W"
                                                        << "yyyy' W'"
                                                        << "2026 W";
    }
    void format() {
        QFETCH(QString, format);
        QFETCH(QString, qtFormat);
        QFETCH(QString, text);
        SetSysDateFormat();
        QCOMPARE(ToQtDateTimeFormat(format), qtFormat);
        QCOMPARE(FormatDateTime(format, kMoment), text);
    }

    // Invalid values come out as empty text; no exception is raised.
    void invalidValuesFormatEmpty() {
        QCOMPARE(FormatDateTime("yyyy", QDateTime()), QString());
        QCOMPARE(DateToStr(QDate()), QString());
        QCOMPARE(TimeToStr(QTime()), QString());
    }

    // A short date format that names itself expands a few levels deep and then to nothing.
    void formatsNamingEachOtherStop() {
        // The short date format is itself "ddddd", which expands to the short date format again;
        // the expansion gives up after a few levels and yields an empty format, so DateToStr
        // returns empty text instead of recursing forever.
        FormatSettings looping = GetFormatSettings();
        looping.ShortDateFormat = "ddddd";
        SetFormatSettings(looping);
        QCOMPARE(ToQtDateTimeFormat("ddddd"), QString());
        QCOMPARE(DateToStr(kMoment.date()), QString());
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("value");
        // Blanks around the text are ignored, and text with only a date parses to midnight of that
        // day.
        QTest::newRow("date and time")
            << "2026-01-05 08:03:07" << QDateTime(QDate(2026, 1, 5), QTime(8, 3, 7));
        QTest::newRow("blanks around")
            << "  2026-12-17 23:59:59 " << QDateTime(QDate(2026, 12, 17), QTime(23, 59, 59));
        QTest::newRow("date only") << "2026-01-05" << QDateTime(QDate(2026, 1, 5), QTime(0, 0));
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QDateTime, value);
        SetSysDateFormat();
        QCOMPARE(StrToDateTime(text), value);
        // Text made by DateTimeToStr under the forced settings parses back to the same value.
        QDateTime back;
        QVERIFY(TryStrToDateTime(DateTimeToStr(value), &back));
        QCOMPARE(back, value);
    }

    void parseFailureIsAConvertError_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << "abc";
        QTest::newRow("empty") << "";
        // February 30 does not exist, and slashes fail because the forced date separator is '-'.
        QTest::newRow("no such day") << "2026-02-30 08:00:00";
        QTest::newRow("other separators") << "2026/01/05";
    }
    void parseFailureIsAConvertError() {
        QFETCH(QString, text);
        SetSysDateFormat();
        // A null output pointer is accepted; the call just reports failure.
        QVERIFY(!TryStrToDateTime(text, nullptr));
        try {
            StrToDateTime(text);
            QFAIL("no exception");
        } catch (const EQBException& e) {
            QCOMPARE(e.ClassName(), QString("EConvertError"));
            // The message quotes the input exactly as given, so for the empty row it reads '' is
            // not a valid date and time.
            QCOMPARE(e.Message(), QString("'%1' is not a valid date and time").arg(text));
        }
    }
};

QTEST_GUILESS_MAIN(TestFormatSettings)
#include "test_formatsettings.moc"
