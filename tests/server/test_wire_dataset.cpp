// A read answered straight from SQLite into the wire form carries the same bytes as the dataset
// filled from the same rows and then serialised, for every column type and every conversion
// between what a column declares and what its rows hold.
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

#include "ByteCodec.h"
#include "RequestBudget.h"
#include "ServerDatabase.h"
#include "TClientDataSet.h"
#include "WireDataset.h"

// All cases share one database that initTestCase fills once; the cases only read from it, apart
// from one update whose where clause matches no row, so they can run in any order.
class TestWireDataset : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Members are destroyed in reverse order, so db goes before dir removes the temporary folder
    // that holds its file.
    qbserver::ServerDatabase db;

private slots:
    void initTestCase() {
        // A zone whose offset changes twice a year, so that times on those days are converted
        // as on any other.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library read TZ again after qputenv changed it; without it, local-time
        // conversions in this process could keep the zone in force at start-up.
        tzset();
        QString error;
        // A failed open ends initTestCase with the error text, so no statement below runs against
        // a closed database.
        QVERIFY2(db.Open(dir.filePath(QStringLiteral("wire.db")), &error), qPrintable(error));
        // Each table pairs v, the value under test, with k, which splits the rows into the small
        // groups the data-driven cases select; for example "select v from Ints where k=6" yields
        // only 2.7 and ' 7.9'.
        const QStringList setup = {
            // One table per declared type, each with rows of every storage class that matter.
            QStringLiteral("CREATE TABLE Ints(v INTEGER, k INTEGER)"),
            QStringLiteral("CREATE TABLE Bits(v BIT, k INTEGER)"),
            QStringLiteral("CREATE TABLE Floats(v FLOAT, k INTEGER)"),
            QStringLiteral("CREATE TABLE Times(v DATETIME, k INTEGER)"),
            QStringLiteral("CREATE TABLE Texts(v VARCHAR(50) COLLATE NOCASE, k INTEGER)"),
            QStringLiteral("CREATE TABLE Blobs(v BLOB, k INTEGER)"),
            QStringLiteral("CREATE TABLE Plain(v, k INTEGER)"),
            QStringLiteral(
                "INSERT INTO Ints VALUES "
                "(1,1),(-9223372036854775808,1),(9223372036854775807,1),(NULL,1),"
                "(2,2),(2.7,2),(-2.5,2),(3,3),(' 42 ',3),('2.5',3),(4,4),('x',4),(5,5),(x'3132',5),"
                "(2.7,6),(' 7.9',6),(1,7),('1e30',7),(2,8),(1e19,8),('3',8)"),
            QStringLiteral("INSERT INTO Bits VALUES (1,1),(0,1),(2,1),(NULL,1),(1,2),('1',2),(' 0 "
                           "',2),('0.0',2),"
                           "(0.5,3),(0.4,3),(1,3),(1,4),('yes',4),(1,5),(x'01',5)"),
            QStringLiteral(
                "INSERT INTO Floats VALUES (1.5,1),(3,1),(0.1,1),(1e300,1),(-0.0,1),(NULL,1),"
                "(123456789.123456789,1),(2.25,2),(' 2.25 "
                "',2),(9223372036854775807,2),(1.5,3),('n/a',3)"),
            QStringLiteral(
                "INSERT INTO Times VALUES ('2016-05-20 09:00:00',1),('2016/5/20',1),('20160520',1),"
                "('2016-05-20T09:00:00.123',1),('2016.05.20 23:59',1),(NULL,1),('1970-01-01 "
                "00:00:00',1),"
                "('2016-05-20 09:00:00',2),('2016-13-01',2),('2016-05-20 09:00:00',3),(20160520,3),"
                "('2016-05-20 09:00:00',4),(x'3230',4),(' 2016-05-20 ',5),"
                // The days the clocks go forward and back, times that do not exist or exist
                // twice, the days around them and many times of one day.
                "('2016-03-26 23:59:59.999',6),('2016-03-27 00:00:00',6),"
                "('2016-03-27 01:59:59',6),('2016-03-27 02:30:00',6),('2016-03-27 03:00:00',6),"
                "('2016-03-27 23:59:59',6),('2016-03-28 00:00:00',6),('2016-10-30 01:59:59',6),"
                "('2016-10-30 02:30:00',6),('2016-10-30 03:00:00',6),('2016-10-31 12:00:00',6),"
                "('2016-05-20 08:00:00',6),('2016-05-20 08:00:01',6),('2016-05-20 18:30:00.5',6),"
                "('2016-05-20 08:00:00',6),('1969-12-31 23:59:59',6),('0001-01-01 00:00:00',6),"
                "('9999-12-31 23:59:59',6)"),
            QStringLiteral(
                "INSERT INTO Texts VALUES ('abc',1),('王伟',1),('',1),(NULL,1),('A1  ',1),"
                "(CAST(x'ff41' AS TEXT),1),(CAST(x'efbbbf41' AS TEXT),1),(CAST(x'410042' AS "
                "TEXT),1),"
                "(CAST(x'eda080' AS TEXT),1),(CAST(x'c0af' AS TEXT),1),(CAST(x'efbfbf' AS TEXT),1),"
                "(CAST(x'f09f9880' AS TEXT),1),(CAST(x'f4908080' AS TEXT),1),(CAST(x'e4b8' AS "
                "TEXT),1),"
                "(42,1),(1.5,1),(x'e78e8b',2),(x'ff',2),('t',2)"),
            QStringLiteral("INSERT INTO Blobs VALUES "
                           "(x'00ff10',1),(x'',1),(NULL,1),('text',1),(CAST(x'ff' AS TEXT),1),"
                           "(x'41',2),(7,2),(1.25,2)"),
            QStringLiteral("INSERT INTO Plain VALUES "
                           "(1,1),(2,1),(1,2),(2.5,2),(1,3),('a',3),(x'00',4),(x'e78e8b',4),"
                           "(1,5),(x'41',5),(0.1,6),(1e-7,6),(NULL,7),(x'ff',8),('b',8)"),
        };
        // Statements run in list order, so each table exists before its insert; the first failure
        // reports that statement with its error and stops the rest.
        for (const QString& sql : setup)
            QVERIFY2(db.Execute(sql, nullptr, &error), qPrintable(sql + u' ' + error));
    }

    // Row names state the reading the column is meant to get, but the test checks only that both
    // paths give the same bytes, not which reading either one picks.
    void sameBytesAsTheDataset_data() {
        QTest::addColumn<QString>("sql");
        // Plain C strings let the table be a constant array; each SQL text becomes a QString from
        // UTF-8 when its row is added, which keeps the Chinese text of the seeded rows intact.
        struct Case {
            const char* name;
            const char* sql;
        };
        const Case cases[] = {
            {"integers with nulls and extremes", "select v from Ints where k=1"},
            {"integers and reals read as floats", "select v from Ints where k=2"},
            {"integers and numeric text", "select v from Ints where k=3"},
            {"integers and other text read as text", "select v from Ints where k=4"},
            {"integers and a blob read as text", "select v from Ints where k=5"},
            {"reals and numeric text read as integers", "select v from Ints where k=6"},
            {"text beyond the integers reads the column as floats", "select v from Ints where k=7"},
            {"a real beyond the integers beside text", "select v from Ints where k=8"},
            {"bits", "select v from Bits where k=1"},
            {"bits from text", "select v from Bits where k=2"},
            {"bits from reals", "select v from Bits where k=3"},
            {"bits and other text read as text", "select v from Bits where k=4"},
            {"bits and a blob read as text", "select v from Bits where k=5"},
            {"floats", "select v from Floats where k=1"},
            {"floats from text and large integers", "select v from Floats where k=2"},
            {"floats and other text read as text", "select v from Floats where k=3"},
            {"date-times in every accepted form", "select v from Times where k=1"},
            {"an impossible date reads the column as text", "select v from Times where k=2"},
            {"a number in a date-time column", "select v from Times where k=3"},
            {"a blob in a date-time column", "select v from Times where k=4"},
            {"a date-time padded with blanks", "select v from Times where k=5"},
            {"date-times on the days the offset changes", "select v from Times where k=6"},
            {"texts, malformed UTF-8 included", "select v from Texts where k=1"},
            {"blobs in a text column", "select v from Texts where k=2"},
            {"blobs and text in a blob column", "select v from Blobs where k=1"},
            {"numbers in a blob column read as text", "select v from Blobs where k=2"},
            {"undeclared integers", "select v from Plain where k=1"},
            {"undeclared integers and reals", "select v from Plain where k=2"},
            {"undeclared integers and text", "select v from Plain where k=3"},
            {"undeclared blobs", "select v from Plain where k=4"},
            {"undeclared integers and blobs", "select v from Plain where k=5"},
            {"undeclared reals", "select v from Plain where k=6"},
            {"only nulls", "select v from Plain where k=7"},
            {"undeclared blobs and text", "select v from Plain where k=8"},
            {"expressions",
             "select 1 as a, 1.5 as b, 'c' as c, x'00' as d, null as e, 'x'||k as f from Ints"},
            {"every table at once", "select * from Ints, Texts where Ints.k=1 and Texts.k=2"},
            {"no rows", "select * from Times where 0"},
            {"no rows, no declared types", "select 1 as a, 'b' as b where 0"},
            {"the second statement of a text",
             "update Ints set k=k where 0; select v, k from Floats"},
        };
        for (const Case& c : cases) QTest::newRow(c.name) << QString::fromUtf8(c.sql);
    }
    // Each query runs twice: ReadDataset fills a TClientDataSet whose Serialize output is the
    // expectation, and ReadDatasetWire appends to a writer that already holds one byte.
    void sameBytesAsTheDataset() {
        QFETCH(QString, sql);
        QString error;
        TClientDataSet dataset;
        QVERIFY2(db.ReadDataset(sql, &dataset, &error), qPrintable(error));
        const QByteArray expected = dataset.Serialize();
        ByteWriter out;
        // ReadDatasetWire must append after what is there, not replace it; the marker is checked
        // again once the wire bytes are taken.
        out.u8(0x7f);  // something already in front, as the answer's head is
        QVERIFY2(db.ReadDatasetWire(sql, &out, &error), qPrintable(error));
        const QByteArray wire = out.take();
        QCOMPARE(quint8(wire.at(0)), quint8(0x7f));
        // Reading starts at offset 1, past the marker; one bytes() field must equal the serialised
        // dataset, and atEnd then shows the wire form added nothing after it.
        ByteReader r(wire, 1);
        QCOMPARE(r.bytes(), expected);
        QVERIFY(r.atEnd());
    }

    // The three queries fail in different places: an unknown table, a statement that yields no
    // rows to read, and a convert call whose case name marks it as failing.
    void failuresAreReported_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("no such table") << QStringLiteral("select * from Nowhere");
        QTest::newRow("no result set") << QStringLiteral("update Ints set k=k where 0");
        QTest::newRow("a failing function")
            << QStringLiteral("select convert(varchar(100), 'x', 999)");
    }
    // The dataset path is the reference: the wire path must succeed exactly when it does and give
    // the same error text, so the test holds whichever of these queries really fails.
    void failuresAreReported() {
        QFETCH(QString, sql);
        QString wireError, datasetError;
        ByteWriter out;
        TClientDataSet dataset;
        const bool datasetOk = db.ReadDataset(sql, &dataset, &datasetError);
        QCOMPARE(db.ReadDatasetWire(sql, &out, &wireError), datasetOk);
        QCOMPARE(wireError, datasetError);
    }

    // A row sent as a dataset is read from its bytes as the dataset would give it: the same
    // values of the first row, and the same bytes refused.
    void rowsFromWireMatchTheDataset_data() {
        // Every byte array comes from one dataset of six fields, one per field type, and is then
        // altered; each must be accepted or refused just as TClientDataSet::Deserialize does.
        QTest::addColumn<QByteArray>("bytes");
        TClientDataSet ds;
        ds.AddField(QStringLiteral("Name"), TFieldType::ftString);
        ds.AddField(QStringLiteral("Count"), TFieldType::ftInteger);
        ds.AddField(QStringLiteral("Present"), TFieldType::ftBoolean);
        ds.AddField(QStringLiteral("Share"), TFieldType::ftFloat);
        ds.AddField(QStringLiteral("At"), TFieldType::ftDateTime);
        ds.AddField(QStringLiteral("Photo"), TFieldType::ftBlob);
        ds.CreateDataSet();
        // The first row fills every field: the time is 02:30 on the day the zone set in
        // initTestCase moves its clocks forward, and the blob holds a zero byte, which the
        // explicit length 2 keeps.
        ds.AppendRow({QStringLiteral("王小明"), qint64(7), true, 0.25,
                      QDateTime(QDate(2024, 3, 31), QTime(2, 30)), QByteArray("\x00\x01", 2)});
        // The second row mixes nulls with a negative integer and an empty QByteArray, so a null
        // and an empty blob are both read.
        ds.AppendRow({QVariant(), qint64(-1), QVariant(), 1.5, QVariant(), QByteArray()});
        const QByteArray two = ds.Serialize();
        QTest::newRow("two rows of every type") << two;
        // One byte fewer, then one byte more, than a full dataset: a reader that ignored the end
        // of its input would accept one of the two.
        QTest::newRow("truncated") << two.left(two.size() - 1);
        QTest::newRow("trailing byte") << two + QByteArray(1, '\0');
        // Only the first four bytes change, to "CDS0"; everything after them stays as serialised.
        QTest::newRow("not a dataset") << QByteArray("CDS0") + two.mid(4);
        QByteArray badType = two;
        // Only this one byte differs from two, so a refusal of this copy can come from nothing
        // else.
        badType[8] = char(7);
        QTest::newRow("unknown field type") << badType;
        // The six fields stay defined, and the rows that follow still give one value for each of
        // them.
        ds.EmptyDataSet();
        // An empty QString, not a null QVariant, sits in the text field, with false for the
        // boolean and nulls elsewhere.
        ds.AppendRow({QString(), QVariant(), false, QVariant(), QVariant(), QVariant()});
        QTest::newRow("one row, empty text and nulls") << ds.Serialize();
        ds.EmptyDataSet();
        QTest::newRow("no row") << ds.Serialize();
        // A head built by hand: the case name reads the second word as a field count far above
        // what the few bytes after it could hold, and both readers must answer it alike.
        ByteWriter lie;
        lie.u32(0x31534443);
        lie.u32(1000);
        lie.u8(1);
        lie.text(QString());
        lie.u32(0);
        QTest::newRow("more fields than bytes") << lie.take();
    }
    // Deserialize decides which WireRow value is expected, and the NamedRow read from the wire
    // must match RowFromDataSet of that dataset, name and value, field by field.
    void rowsFromWireMatchTheDataset() {
        QFETCH(QByteArray, bytes);
        TClientDataSet ds;
        const bool read = ds.Deserialize(bytes, nullptr, 1);
        // No memory limit is set here, unlike the next test; Start and Stop bracket the read the
        // budget is passed to.
        qbserver::RequestBudget budget;
        budget.Start(0, 0);
        qbserver::NamedRow row;
        const qbserver::WireRow got = qbserver::RowFromDataSetWire(bytes, &budget, &row);
        budget.Stop();
        QCOMPARE(got, read ? qbserver::WireRow::Read : qbserver::WireRow::Malformed);
        const qbserver::NamedRow expected = qbserver::RowFromDataSet(ds);
        QCOMPARE(row.size(), expected.size());
        // Sizes are compared first, so expected[i] stays in range for every i of row.
        for (size_t i = 0; i < row.size(); ++i) {
            QCOMPARE(row[i].name, expected[i].name);
            QCOMPARE(row[i].value, expected[i].value);
        }
    }

    // The values kept of a row count against the request's memory: a row of more values than
    // the limit allows is refused with the memory limit's error, and nothing of it is kept.
    void rowFromWireCountsItsValues() {
        // One row of 1000 integer fields makes the values kept far outgrow the limit set below.
        TClientDataSet ds;
        for (int c = 0; c < 1000; ++c)
            ds.AddField(QStringLiteral("F%1").arg(c), TFieldType::ftInteger);
        ds.CreateDataSet();
        ds.AppendRow(std::vector<QVariant>(1000, QVariant(qint64(1))));
        qbserver::RequestBudget budget;
        // 64 << 10 is 65536, the number the error text must show.
        budget.SetMemoryLimit(64 << 10);
        budget.Start(0, 0);
        qbserver::NamedRow row;
        // OverLimit is required, and row must stay empty afterwards, so nothing partial of the
        // refused row is kept.
        QCOMPARE(qbserver::RowFromDataSetWire(ds.Serialize(), &budget, &row),
                 qbserver::WireRow::OverLimit);
        QVERIFY(row.empty());
        // The error is read before Stop and must name the limit in bytes.
        QVERIFY2(budget.Error().contains(QLatin1String("limit of 65536 bytes of memory")),
                 qPrintable(budget.Error()));
        budget.Stop();
    }
};

// A GUI-less main is enough: these cases create no widgets.
QTEST_GUILESS_MAIN(TestWireDataset)
#include "test_wire_dataset.moc"
