// The settings row read from a dataset: types, trimming, NULLs, the first row, missing columns.
#include <QtTest>

#include "Entity_Arguments.h"
#include "QBException.h"
#include "TClientDataSet.h"

namespace {

// One column of the Arguments table as these tests build it. The array below keeps the table's
// order, and readsEveryColumnInItsType pairs it index by index with its flag list, so both must
// keep the same order and the same count of 26.
struct Column {
    const char* name;
    TFieldType type;
};

// Table Arguments in column order, with the types the row is read in.
const Column kColumns[] = {
    {"ID", TFieldType::ftInteger},
    {"Face_Title", TFieldType::ftString},
    {"Face_Telephone", TFieldType::ftString},
    {"Face_Address", TFieldType::ftString},
    {"Face_Detail", TFieldType::ftString},
    {"Remind_LoginShow", TFieldType::ftBoolean},
    {"Remind_ShowBirthday", TFieldType::ftBoolean},
    {"Sys_ExitAutoDBBak", TFieldType::ftBoolean},
    {"Sys_DBBakPath", TFieldType::ftString},
    {"Sys_ICCardPwd", TFieldType::ftString},
    {"Print_AutoPrint", TFieldType::ftBoolean},
    {"Print_Printer", TFieldType::ftString},
    {"Print_Type", TFieldType::ftInteger},
    {"Print_GaugeWidth", TFieldType::ftFloat},
    {"Print_Title", TFieldType::ftString},
    {"Print_FootNote", TFieldType::ftString},
    {"Print_Number", TFieldType::ftInteger},
    {"Print_Contact", TFieldType::ftString},
    {"Sys_UseICCard", TFieldType::ftInteger},
    {"Sys_SMS", TFieldType::ftBoolean},
    {"Sys_AutoSMS", TFieldType::ftBoolean},
    {"Sys_SMSPort", TFieldType::ftString},
    {"Sys_SMSSerialNumber", TFieldType::ftString},
    {"Sys_SMSPassword", TFieldType::ftString},
    {"Sys_Swipe", TFieldType::ftBoolean},
    {"sys_SnapCheck", TFieldType::ftInteger},
};

// A dataset with the Arguments columns (all but `skip`) and one row per entry of rows; a row
// maps column names to values, absent names are NULL.
void makeArguments(TClientDataSet& ds, const QList<QVariantMap>& rows, const QString& skip = {}) {
    // The skip name is compared without regard to case, so missingColumnRaises can drop any one
    // column by its listed name. The default empty skip matches no column, so all 26 are kept.
    for (const Column& c : kColumns)
        if (skip.compare(QLatin1String(c.name), Qt::CaseInsensitive) != 0)
            ds.AddField(QLatin1String(c.name), c.type);
    // Every field has to be added before CreateDataSet. Rows are appended only after it.
    ds.CreateDataSet();
    for (const QVariantMap& row : rows) {
        ds.Append();
        // Keys that FindField does not find are ignored. A column not named in the map is never
        // set, and the tests read that as NULL.
        for (auto it = row.begin(); it != row.end(); ++it)
            if (TField* f = ds.FindField(it.key()))
                f->SetValue(it.value());
    }
    // Leaves the cursor on the first row, which is the row CreateFromDataSet is expected to read.
    // With no rows the dataset is open but empty.
    ds.First();
}

// A row with a value in every column. The text values add leading and trailing blanks, a tab, CR
// LF and a trailing control character, all of which must be trimmed. The false and zero values
// must still count as present.
QVariantMap fullRow() {
    return {{"ID", 7},
            {"Face_Title", "  会议签到  "},
            {"Face_Telephone", "\t010-1234\r\n"},
            {"Face_Address", "地址"},
            {"Face_Detail", "详情"},
            {"Remind_LoginShow", true},
            {"Remind_ShowBirthday", false},
            {"Sys_ExitAutoDBBak", true},
            {"Sys_DBBakPath", "d:\\bak"},
            {"Sys_ICCardPwd", "pw"},
            {"Print_AutoPrint", true},
            {"Print_Printer", "P1"},
            {"Print_Type", 2},
            {"Print_GaugeWidth", 85.5},
            {"Print_Title", "参会证"},
            {"Print_FootNote", "foot"},
            {"Print_Number", 3},
            {"Print_Contact", "contact"},
            {"Sys_UseICCard", 1},
            {"Sys_SMS", true},
            {"Sys_AutoSMS", false},
            {"Sys_SMSPort", "COM3"},
            {"Sys_SMSSerialNumber", " acct "},
            {"Sys_SMSPassword", " secret\x01"},
            {"Sys_Swipe", true},
            {"sys_SnapCheck", 4}};
}

}  // namespace

class TestArgumentsRow : public QObject {
    Q_OBJECT
private slots:
    // Trimming is checked on several kinds of text: the title loses its outer blanks, the
    // telephone loses a leading tab and a trailing CR LF, and the password loses its leading blank
    // and its trailing control character.
    void readsEveryColumnInItsType() {
        TClientDataSet ds;
        makeArguments(ds, {fullRow()});
        auto a = TArguments::CreateFromDataSet(&ds);
        QVERIFY(a);
        QCOMPARE(a->ID, 7);
        QCOMPARE(a->Face_Title, QStringLiteral("会议签到"));
        QCOMPARE(a->Face_Telephone, QStringLiteral("010-1234"));
        QCOMPARE(a->Face_Address, QStringLiteral("地址"));
        QCOMPARE(a->Face_Detail, QStringLiteral("详情"));
        QCOMPARE(a->Remind_LoginShow, true);
        QCOMPARE(a->Remind_ShowBirthday, false);
        QCOMPARE(a->Sys_ExitAutoDBBak, true);
        QCOMPARE(a->Sys_DBBakPath, QStringLiteral("d:\\bak"));
        QCOMPARE(a->Sys_ICCardPwd, QStringLiteral("pw"));
        QCOMPARE(a->Print_AutoPrint, true);
        QCOMPARE(a->Print_Printer, QStringLiteral("P1"));
        QCOMPARE(a->Print_Type, 2);
        QCOMPARE(a->Print_GaugeWidth, 85.5);
        QCOMPARE(a->Print_Title, QStringLiteral("参会证"));
        QCOMPARE(a->Print_FootNote, QStringLiteral("foot"));
        QCOMPARE(a->Print_Number, 3);
        QCOMPARE(a->Print_Contact, QStringLiteral("contact"));
        QCOMPARE(a->Sys_UseICCard, 1);
        QCOMPARE(a->Sys_SMS, true);
        QCOMPARE(a->Sys_AutoSMS, false);
        QCOMPARE(a->Sys_SMSPort, QStringLiteral("COM3"));
        QCOMPARE(a->Sys_SMSSerialNumber, QStringLiteral("acct"));
        QCOMPARE(a->Sys_SMSPassword, QStringLiteral("secret"));
        QCOMPARE(a->Sys_Swipe, true);
        QCOMPARE(a->sys_SnapCheck, 4);
        // Every column had a value, False and 0 included.
        const bool flags[] = {a->HasID,
                              a->HasFace_Title,
                              a->HasFace_Telephone,
                              a->HasFace_Address,
                              a->HasFace_Detail,
                              a->HasRemind_LoginShow,
                              a->HasRemind_ShowBirthday,
                              a->HasSys_ExitAutoDBBak,
                              a->HasSys_DBBakPath,
                              a->HasSys_ICCardPwd,
                              a->HasPrint_AutoPrint,
                              a->HasPrint_Printer,
                              a->HasPrint_Type,
                              a->HasPrint_GaugeWidth,
                              a->HasPrint_Title,
                              a->HasPrint_FootNote,
                              a->HasPrint_Number,
                              a->HasPrint_Contact,
                              a->HasSys_UseICCard,
                              a->HasSys_SMS,
                              a->HasSys_AutoSMS,
                              a->HasSys_SMSPort,
                              a->HasSys_SMSSerialNumber,
                              a->HasSys_SMSPassword,
                              a->HasSys_Swipe,
                              a->Hassys_SnapCheck};
        // Walks the 26 flags in kColumns order, so a flag that is false reports the name of its
        // own column.
        for (int i = 0; i < 26; ++i) QVERIFY2(flags[i], kColumns[i].name);
    }

    // Only ID has a value, so every other column is NULL. Each must read as its type's empty value
    // (null string, false, 0 or 0.0) with its Has flag false. The flag is what tells a NULL apart
    // from a stored False or 0.
    void nullsReadAsZeroWithFalseFlag() {
        TClientDataSet ds;
        makeArguments(ds, {QVariantMap{{"ID", 1}}});
        auto a = TArguments::CreateFromDataSet(&ds);
        QVERIFY(a);
        QVERIFY(a->HasID);
        QCOMPARE(a->Face_Title, QString());
        QVERIFY(!a->HasFace_Title);
        QCOMPARE(a->Sys_ExitAutoDBBak, false);
        QVERIFY(!a->HasSys_ExitAutoDBBak);
        QCOMPARE(a->Print_Number, 0);
        QVERIFY(!a->HasPrint_Number);
        QCOMPARE(a->Print_GaugeWidth, 0.0);
        QVERIFY(!a->HasPrint_GaugeWidth);
        QCOMPARE(a->sys_SnapCheck, 0);
        QVERIFY(!a->Hassys_SnapCheck);
    }

    // A blank-only text is a value (flag True) that trims to empty.
    void trimming_data() {
        // The rows cover ASCII blanks and line ends, ASCII control characters including 0x7f, the
        // C1 control U+0085, inner blanks that must survive, and non-ASCII text.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("blanks") << QStringLiteral("  abc  ") << QStringLiteral("abc");
        QTest::newRow("tabs and line ends")
            << QStringLiteral("\t\r\nabc\r\n") << QStringLiteral("abc");
        QTest::newRow("control characters") << QStringLiteral(
                                                   "\x01\x1f"
                                                   "abc\x7f\x02")
                                            << QStringLiteral("abc");
        QTest::newRow("C1 control")
            << QString(QChar(0x85)) + QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("inner blanks kept") << QStringLiteral(" a  b ") << QStringLiteral("a  b");
        QTest::newRow("Chinese") << QStringLiteral(" 签到 ") << QStringLiteral("签到");
        // Both blank-only and empty input expect a null QString. QString's equality treats null
        // and empty as equal, so an empty result also passes.
        QTest::newRow("blank only") << QStringLiteral("   ") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void trimming() {
        QFETCH(QString, raw);
        QFETCH(QString, trimmed);
        TClientDataSet ds;
        // An empty raw value is stored as an empty string rather than as an invalid QVariant. The
        // column is therefore non-NULL, and the Has flag must still be true even though the text
        // is empty.
        makeArguments(ds, {QVariantMap{{"Sys_SMSSerialNumber",
                                        raw.isNull() ? QVariant(QString("")) : QVariant(raw)}}});
        auto a = TArguments::CreateFromDataSet(&ds);
        QVERIFY(a);
        QCOMPARE(a->Sys_SMSSerialNumber, trimmed);
        QVERIFY(a->HasSys_SMSSerialNumber);
    }

    // Two rows are appended in order. Only the row under the cursor after First, ID 1 with
    // "first", may be read.
    void firstRowOnly() {
        TClientDataSet ds;
        makeArguments(ds, {QVariantMap{{"ID", 1}, {"Face_Title", "first"}},
                           QVariantMap{{"ID", 2}, {"Face_Title", "second"}}});
        auto a = TArguments::CreateFromDataSet(&ds);
        QVERIFY(a);
        QCOMPARE(a->ID, 1);
        QCOMPARE(a->Face_Title, QStringLiteral("first"));
    }

    // Three inputs must give no object: an open dataset with no rows, a dataset that has a row but
    // is closed, and a null pointer.
    void closedOrEmptyGivesNone() {
        TClientDataSet empty;
        makeArguments(empty, {});
        QVERIFY(!TArguments::CreateFromDataSet(&empty));
        TClientDataSet closed;
        makeArguments(closed, {fullRow()});
        closed.Close();
        QVERIFY(!TArguments::CreateFromDataSet(&closed));
        QVERIFY(!TArguments::CreateFromDataSet(nullptr));
    }

    // One data row per column, named after the column it removes.
    void missingColumnRaises_data() {
        QTest::addColumn<QString>("column");
        for (const Column& c : kColumns) QTest::newRow(c.name) << QString::fromLatin1(c.name);
    }
    // Each case builds the dataset without one column. The read must throw EDatabaseError whose
    // message names exactly that column. Reaching QFAIL means the call returned instead of
    // throwing.
    void missingColumnRaises() {
        QFETCH(QString, column);
        TClientDataSet ds;
        makeArguments(ds, {fullRow()}, column);
        try {
            auto a = TArguments::CreateFromDataSet(&ds);
            QFAIL("no error raised");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Field '%1' not found").arg(column));
        }
    }
};

// A GUI-less application is enough, since these cases use only datasets.
QTEST_GUILESS_MAIN(TestArgumentsRow)
#include "test_arguments_row.moc"
