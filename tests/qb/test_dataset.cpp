// The client dataset: typed fields found by name in any case, NULLs, cursor rules, the one-row
// dataset that rows are written from, and the wire form.
#include <QtTest>

#include "QBException.h"
#include "TClientDataSet.h"

class TestDataSet : public QObject {
    Q_OBJECT

    static void fill(TClientDataSet& ds) {
        // Six fields, one for each type the tests read back. Later tests rely on this order:
        // FieldCount is 6, Cell column 0 is ID and Cell column 1 is Title.
        ds.AddField("ID", TFieldType::ftInteger);
        ds.AddField("Title", TFieldType::ftString);
        ds.AddField("IsClose", TFieldType::ftBoolean);
        ds.AddField("EndTime", TFieldType::ftDateTime);
        ds.AddField("Gauge", TFieldType::ftFloat);
        ds.AddField("WXImg", TFieldType::ftBlob);
        // CreateDataSet opens the dataset after the fields are declared. With no row appended
        // there is nothing to write to, as emptyOpenDataSetIsAtBothEnds shows.
        ds.CreateDataSet();
        ds.Append();
        // Each setter uses a different case from AddField, so every write also exercises the
        // case-insensitive lookup.
        ds.FieldByName("id")->SetAsInteger(7);
        ds.FieldByName("TITLE")->SetAsString(QStringLiteral("年会"));
        ds.FieldByName("isclose")->SetAsBoolean(true);
        ds.FieldByName("endtime")->SetAsDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        ds.FieldByName("gauge")->SetAsFloat(2.5);
        // The blob starts with a zero byte, so the length is passed explicitly; without it the
        // array would end at that zero.
        ds.FieldByName("wximg")->SetAsBytes(QByteArray("\x00\x01", 2));
        ds.Post();
        ds.Append();  // a row of NULLs
        // Posting with nothing set leaves every field NULL. This second row is what the NULL
        // checks and the wire tests read back.
        ds.Post();
    }

private slots:
    // FindField answers an unknown name with null, while FieldByName throws EDatabaseError, whose
    // message and class name are checked.
    void fieldsByNameInAnyCase() {
        TClientDataSet ds;
        fill(ds);
        ds.First();
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 7);
        QCOMPARE(ds.FieldByName("title")->AsString(), QStringLiteral("年会"));
        QVERIFY(ds.FieldByName("ISCLOSE")->AsBoolean());
        QCOMPARE(ds.FindField("nope"), nullptr);
        try {
            ds.FieldByName("Num");
            QFAIL("no error for a missing field");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), QString("Field 'Num' not found"));
            QCOMPARE(e.ClassName(), QString("EDatabaseError"));
        }
    }

    // Last moves to the all-NULL row from fill. Every typed reader must then give its type's empty
    // value instead of failing.
    void nullsReadAsEmptyValues() {
        TClientDataSet ds;
        fill(ds);
        ds.Last();
        for (int i = 0; i < ds.FieldCount(); ++i) QVERIFY(ds.Fields(i)->IsNull());
        QCOMPARE(ds.FieldByName("ID")->AsInteger(), 0);
        QCOMPARE(ds.FieldByName("Title")->AsString(), QString());
        QCOMPARE(ds.FieldByName("IsClose")->AsBoolean(), false);
        // A NULL date-time reads as an invalid QDateTime, not as some fixed date.
        QVERIFY(!ds.FieldByName("EndTime")->AsDateTime().isValid());
        QCOMPARE(ds.FieldByName("Gauge")->AsFloat(), 0.0);
    }

    // RecNo counts from 1. Next past the last row sets Eof but leaves RecNo at 2, and Prior from
    // there goes back to 1.
    void cursorRules() {
        TClientDataSet ds;
        QVERIFY(!ds.Active());
        QCOMPARE(ds.RecordCount(), 0);
        fill(ds);
        QVERIFY(ds.Active());
        QCOMPARE(ds.RecordCount(), 2);
        ds.First();
        QVERIFY(ds.Bof() && !ds.Eof());
        QCOMPARE(ds.RecNo(), 1);
        ds.Next();
        QCOMPARE(ds.RecNo(), 2);
        QVERIFY(!ds.Eof());
        ds.Next();
        QVERIFY(ds.Eof());
        QCOMPARE(ds.RecNo(), 2);
        ds.Prior();
        QCOMPARE(ds.RecNo(), 1);
        int seen = 0;
        // In the usual scan loop Eof turns true only after Next on the last row, so both rows are
        // counted once each.
        for (ds.First(); !ds.Eof(); ds.Next()) ++seen;
        QCOMPARE(seen, 2);
        // Close drops the rows but keeps the field definitions. FieldCount stays 6 and every field
        // reads as NULL.
        ds.Close();
        QVERIFY(!ds.Active());
        QCOMPARE(ds.RecordCount(), 0);
        QCOMPARE(ds.FieldCount(), 6);
        QVERIFY(ds.FieldByName("ID")->IsNull());
    }

    // With no rows the cursor is at both Bof and Eof, and writing a field throws EDatabaseError
    // because there is no current row.
    void emptyOpenDataSetIsAtBothEnds() {
        TClientDataSet ds;
        ds.AddField("A", TFieldType::ftString);
        ds.CreateDataSet();
        QVERIFY(ds.Bof() && ds.Eof());
        QVERIFY(ds.IsEmpty());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.FieldByName("A")->SetAsString("x"));
    }

    // A Serialize/Deserialize round trip must keep the row count, non-ASCII text, the time to the
    // second, the blob with its zero byte, the declared field type and NULLs.
    void wireRoundTrip() {
        TClientDataSet ds;
        fill(ds);
        TClientDataSet back;
        QVERIFY(back.Deserialize(ds.Serialize()));
        QCOMPARE(back.RecordCount(), 2);
        back.First();
        QCOMPARE(back.FieldByName("Title")->AsString(), QStringLiteral("年会"));
        QCOMPARE(back.FieldByName("EndTime")->AsDateTime(),
                 QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(back.FieldByName("WXImg")->AsBytes(), QByteArray("\x00\x01", 2));
        QCOMPARE(back.FieldByName("Gauge")->DataType(), TFieldType::ftFloat);
        back.Next();
        QVERIFY(back.FieldByName("WXImg")->IsNull());
    }

    // Rows are read from the received bytes when first used: in any order, after the caller's
    // copy of the bytes is gone, and through edits that change the rows around them.
    void rowsReadFromTheWireOnDemand() {
        // fill leaves two rows. The row appended below is never posted before Serialize, yet
        // Cell(2, 1) reads its Title, so the test expects it in the bytes.
        TClientDataSet ds;
        fill(ds);
        ds.Append();
        ds.FieldByName("ID")->SetAsInteger(9);
        ds.FieldByName("Title")->SetAsString(QStringLiteral("闭幕式"));
        TClientDataSet back;
        {
            // The bytes live only inside this block, so every later read checks that back keeps no
            // reference to the caller's buffer. Re-serializing before any row is read must give
            // identical bytes.
            const QByteArray bytes = ds.Serialize();
            QVERIFY(back.Deserialize(bytes));
            QCOMPARE(back.Serialize(), bytes);
        }
        // Cell takes a 0-based row and field index, unlike RecNo. (2, 1) is the Title of the third
        // row.
        QCOMPARE(back.Cell(2, 1).toString(), QStringLiteral("闭幕式"));
        // SetRecNo is 1-based, so this selects the row with ID 7 for Delete.
        back.SetRecNo(1);
        back.Delete();  // the first row goes; the others keep their values
        QCOMPARE(back.RecordCount(), 2);
        back.First();
        // After the delete, the former NULL row is first and the row with ID 9 is second.
        QVERIFY(back.FieldByName("ID")->IsNull());
        back.Next();
        QCOMPARE(back.FieldByName("ID")->AsInteger(), 9);
        // Append is called without a Post after the Edit. Cell(1, 1) then shows the edited Title
        // was kept, and Cell(2, 0) reads the new row's ID 10.
        back.Edit();
        back.FieldByName("Title")->SetAsString(QStringLiteral("改"));
        back.Append();
        back.FieldByName("ID")->SetAsInteger(10);
        QCOMPARE(back.Cell(1, 1).toString(), QStringLiteral("改"));
        QCOMPARE(back.Cell(2, 0).toLongLong(), 10);
    }

    // Fields read from received bytes, before and after their rows were decoded, answer the
    // same in every type, NULLs included, whichever field and row is read first.
    void fieldsOfReceivedRows() {
        // fresh keeps its rows in wire form, while decoded has every row forced through Cell
        // first. Each field read therefore compares the two paths.
        TClientDataSet ds;
        fill(ds);
        const QByteArray bytes = ds.Serialize();
        TClientDataSet fresh, decoded;
        QVERIFY(fresh.Deserialize(bytes) && decoded.Deserialize(bytes));
        // Reading one cell per row decodes that row; the value itself is thrown away.
        for (int row = 0; row < decoded.RecordCount(); ++row) decoded.Cell(row, 0);
        // Rows are visited last to first and fields from the last one down, so no read happens in
        // the order the rows were built.
        for (int recNo : {2, 1}) {
            fresh.SetRecNo(recNo);
            decoded.SetRecNo(recNo);
            for (int f = fresh.FieldCount() - 1; f >= 0; --f) {
                const TField* a = fresh.Fields(f);
                const TField* b = decoded.Fields(f);
                QCOMPARE(a->IsNull(), b->IsNull());
                QCOMPARE(a->AsString(), b->AsString());
                QCOMPARE(a->AsLargeInt(), b->AsLargeInt());
                QCOMPARE(a->AsBoolean(), b->AsBoolean());
                QCOMPARE(a->AsFloat(), b->AsFloat());
                QCOMPARE(a->AsDateTime(), b->AsDateTime());
                QCOMPARE(a->AsBytes(), b->AsBytes());
            }
        }
        fresh.First();
        // A date-time read as a string uses yyyy-MM-dd hh:mm:ss, with no milliseconds.
        QCOMPARE(fresh.FieldByName("EndTime")->AsString(), QStringLiteral("2026-01-02 03:04:05"));
    }

    // A time reads as text in the form "yyyy-MM-dd hh:mm:ss", in every year.
    void timeAsText_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("ordinary") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        // The 999 ms must be dropped, not rounded, so the text stays 2024-02-29 23:59:59.
        QTest::newRow("end of day") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
        QTest::newRow("first year") << QDateTime(QDate(1, 1, 1), QTime(0, 0));
        QTest::newRow("three-digit year") << QDateTime(QDate(999, 12, 31), QTime(12, 0, 1));
        QTest::newRow("last four-digit year") << QDateTime(QDate(9999, 12, 31), QTime(8, 9, 10));
        QTest::newRow("five-digit year") << QDateTime(QDate(12000, 6, 1), QTime(1, 2, 3));
        QTest::newRow("before year 1") << QDateTime(QDate(-44, 3, 15), QTime(11, 0));
    }
    void timeAsText() {
        QFETCH(QDateTime, time);
        TClientDataSet ds;
        ds.AddField("QdTime", TFieldType::ftDateTime);
        ds.CreateDataSet();
        ds.Append();
        ds.Fields(0)->SetAsDateTime(time);
        // The expected text comes from Qt's own toString with the same format. Years outside four
        // digits are therefore judged against Qt's rendering, not a fixed width.
        const QString expected = time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QCOMPARE(ds.Fields(0)->AsString(), expected);
        TClientDataSet back;
        QVERIFY(back.Deserialize(ds.Serialize()));
        back.First();
        QCOMPARE(back.Fields(0)->AsString(), expected);
    }

    // Every strict prefix of valid bytes must be refused and leave the target inactive with no
    // fields, so a failed Deserialize never leaves a half-built field list.
    void malformedWireFormIsRefused() {
        TClientDataSet ds;
        fill(ds);
        const QByteArray bytes = ds.Serialize();
        for (int n = 0; n < bytes.size(); ++n) {
            TClientDataSet back;
            QVERIFY(!back.Deserialize(bytes.left(n)));
            QVERIFY(!back.Active());
            QCOMPARE(back.FieldCount(), 0);
        }
        QByteArray huge = bytes;
        // Bytes 4 to 6 are overwritten with 0xff in an otherwise valid form, and the altered
        // header must be refused.
        huge[4] = huge[5] = huge[6] = char(0xff);
        QVERIFY(!TClientDataSet().Deserialize(huge));
    }
};

QTEST_GUILESS_MAIN(TestDataSet)
#include "test_dataset.moc"
