// The SQL Server dialect and the five kinds of accessor call, against a real qbnode with a
// fresh SQLite file. The statements are the modules' own texts.
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include "QBException.h"
#include "QbnodeFixture.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"
#include "TUserConnection.h"

namespace {
// Wraps a value in single quotes and doubles every quote inside it, so O'Neil becomes 'O''Neil'.
// The tests complete the module statements with it, as text substitution rather than bound
// parameters.
QString lit(const QString& v) {
    return QLatin1Char('\'') + QString(v).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\'');
}

// Compares the style-120 text of the server's time with that of EndTime, so the test is on
// whole-second strings. A NULL EndTime gives a NULL comparison, and that row is not returned. Rows
// come back highest Id first.
const char kNotEnded[] =
    "select ID,Title from Meeting where "
    "convert(varchar(100),getdate(),120)<convert(varchar(100),EndTime,120) order by Id desc";
// %1 must already be a quoted literal (see lit) and %2 is the meeting number. Only register rows
// with ISCH=1 are marked. QdTime gets the server's time as style-120 text, with no fraction of a
// second.
const char kSign[] =
    "update CHRY set IsQd=1,QdTime=convert(varchar(100),getdate(),120) where CardId=%1 and "
    "MeetingId=%2 and ISCH=1";
// Unlike kSign, this has no ISCH condition, so it clears a check-in whatever the row's ISCH is.
const char kUndo[] = "update CHRY set IsQd=0,QdTime=NULL where CardId=%1 and MeetingId=%2";
// %1 is the meeting and %2 an extra condition that lands inside the first join's ON clause, for
// example " and isqd=1 ". Both joins are inner, so an attendee with no Employee row, or whose
// DEPID matches no department, drops out of the list.
const char kSwipeList[] =
    "SELECT CHRY.CardId,Job,Company,Name,DEPNAME,Mobile,QdTime,IsQd  FROM (CHRY INNER JOIN "
    "EMPLOYEE ON "
    "CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=%1 and isch=1 %2 ) INNER JOIN DEPARTMENT ON "
    "Employee.DEPID=DEPARTMENT.ID order by QdTime desc";
// Ends after the ON clause with a trailing blank and has no WHERE. Callers append " and ..."
// conditions, which become part of the join condition. No ORDER BY is given, so tests that expect
// several rows sort them first.
const char kRoster[] =
    "SELECT CardId,Name,Mobile,WeiXinId,Job,Company,Mailbox,Remark,DEPNAME,Employee.CreateTime "
    "FROM EMPLOYEE INNER JOIN "
    "DEPARTMENT ON EMPLOYEE.DEPID=DEPARTMENT.ID ";
}  // namespace

// All slots share one started qbnode, one connection and one accessor, set up once in
// initTestCase. Most slots call clearTables or fillMeeting first, so their results do not depend
// on which slots ran before. The settings slot and the RaiseInTransaction slot read or change no
// table rows and do not reset.
class TestQbnodeSql : public QObject {
    Q_OBJECT
    QbnodeFixture server;
    // Owned here, while dba keeps only conn.get(). Members are destroyed in reverse order, so dba
    // goes first, then conn, then the fixture that serves it.
    std::unique_ptr<TUserConnection> conn;
    // Given its connection, target node and database "kelt" in initTestCase. Every read and write
    // checked through the accessor goes through this object, except where a slot builds its own.
    TDBAccessor dba;

    // Walks the dataset from First until Eof and collects the named field as text, in the order
    // the read returned the rows. An empty dataset gives an empty list. The cursor is left past
    // the last row, so callers call First again before reading fields.
    QStringList column(TClientDataSet& ds, const char* name) {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(QLatin1String(name))->AsString();
        return out;
    }
    // Returns the server clock as style-120 text, "yyyy-MM-dd HH:mm:ss". On a failed read it
    // returns an empty string, which parses to an invalid QDateTime, so the caller's isValid check
    // fails.
    QString serverNow() {
        TClientDataSet ds;
        if (!dba.ReadDataset(QStringLiteral("select convert(varchar(100),getdate(),120) as now"),
                             &ds))
            return {};
        return ds.FieldByName(QStringLiteral("now"))->AsString();
    }
    // Deletes through the fixture rather than through dba. A failing QVERIFY here returns from
    // this helper only; the calling slot is marked failed but keeps running. Arguments is not in
    // the list, so the settings row survives every reset.
    void clearTables() {
        for (const char* t : {"Employee", "Department", "Meeting", "CHRY", "ExtraColumn", "SysLog"})
            QVERIFY(server.Exec(QStringLiteral("delete from %1").arg(QLatin1String(t))));
    }
    // One meeting with attendees A1..A4 in categories; A4's category is missing, A5 is on the
    // list but not in the register, A6 does not take part.
    void fillMeeting() {
        // Clearing first lets every data row of a data-driven slot start from the same register.
        clearTables();
        // Only departments 1 and 2 exist. A4's DepId of 9 therefore fails every inner join to
        // DEPARTMENT.
        server.Exec(QStringLiteral(
            "insert into Department(ID,DepName,DepId) values (1,'嘉宾','01'),(2,'媒体','02')"));
        // A2 has a NULL Mobile, which the "SMS grid" row relies on to leave A2 out. A5 gets no
        // Employee row at all.
        server.Exec(QStringLiteral(
            "insert into Employee(CardId,DepId,Name,Mobile,Job,Company) values "
            "('A1',1,'王伟','13800000001','经理','澄屿'),('A2',2,'李娜',NULL,'记者','东方'),"
            "('A3',1,'张强','13800000003','教授','华南'),('A4',9,'刘洋','13800000004','律师','青松'"
            "),"
            "('A6',1,'赵敏','13800000006','工程师','星海')"));
        // The far-off EndTime keeps meeting 7 not yet ended for kNotEnded.
        server.Exec(QStringLiteral(
            "insert into Meeting(ID,Title,EndTime) values (7,'大会','2999-01-01 00:00:00')"));
        // Meeting 7 gets A1 to A5 with ISCH=1 (5 rows), of which A1, A3 and A5 are checked in,
        // plus A6 with ISCH=0. A1 also has a row for meeting 8. That makes 7 rows, the count later
        // slots compare against to show nothing was deleted.
        server.Exec(
            QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) values "
                           "('A1',7,1,1,'2016-05-20 "
                           "09:00:00'),('A2',7,1,0,NULL),('A3',7,1,1,'2016-05-20 09:30:00'),"
                           "('A4',7,1,0,NULL),('A5',7,1,1,'2016-05-20 "
                           "10:00:00'),('A6',7,0,0,NULL),('A1',8,1,0,NULL)"));
    }

private slots:
    // Runs once before every other slot. A failure here makes Qt Test skip the remaining slots,
    // since none of them can run without the connection.
    void initTestCase() {
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        // The connection must be checked before dba is given it, because the target node id is
        // read from it two lines below.
        conn = server.NewConnection();
        QVERIFY2(conn->Connected(), qPrintable(conn->LastError()));
        dba.SetConnection(conn.get());
        dba.SetTargetNodeId(conn->UserNodeId);
        dba.SetDatabaseId(QStringLiteral("kelt"));
    }

    // Equality to the second counts as ended; the comparison is of style-120 texts, so a
    // fraction of a second beyond "now" does not keep a meeting open.
    void notYetEndedMeetingsAtTheBoundarySecond() {
        // Each attempt reads the server clock, inserts meetings around that second, reads the open
        // ones, then reads the clock again. Up to five attempts absorb a second boundary falling
        // between the two clock reads.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Inside the loop so that a retried attempt does not collide with the IDs 1 to 6
            // inserted by the attempt before.
            clearTables();
            const QString now = serverNow();
            // Parses with the same layout that style 120 produces, so t names exactly the second
            // in now.
            const QDateTime t = QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            QVERIFY(t.isValid());
            auto text = [](const QDateTime& x) {
                return x.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            };
            // The five values are bound to ?1..?5 in list order. Rows 1 and 2 both compare equal
            // to now once their text is cut to 19 characters, so both count as ended. Row 3 is one
            // second later and open. Row 4 is one second earlier and ended. Row 5 has no end and
            // is left out. Row 6 is a day later and open.
            server.Exec(
                QStringLiteral("insert into Meeting(ID,Title,EndTime) values "
                               "(1,'equal',?1),(2,'equal with fraction',?2),(3,'next second',?3),"
                               "(4,'second before',?4),(5,'no end',NULL),(6,'tomorrow',?5)"),
                {now, now + QStringLiteral(".900"), text(t.addSecs(1)), text(t.addSecs(-1)),
                 text(t.addDays(1))});
            TClientDataSet ds;
            // The read itself must succeed, whatever the clock does.
            QVERIFY2(dba.ReadDataset(QLatin1String(kNotEnded), &ds), qPrintable(dba.LastError()));
            // If the clock moved, the rows were judged against a later second than the one
            // inserted, so this attempt proves nothing.
            if (serverNow() != now)
                continue;  // the second turned during the test: try again
            // Ordered by Id desc, the two open meetings come out as 6 ("tomorrow") then 3 ("next
            // second").
            QCOMPARE(column(ds, "Title"),
                     (QStringList{QStringLiteral("tomorrow"), QStringLiteral("next second")}));
            // The field is looked up as "id" while the statement selects ID, so FieldByName is
            // expected to match whatever the case.
            ds.First();
            QCOMPARE(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 6);
            return;
        }
        // Reached only when all five attempts saw the second change.
        QFAIL("the server's clock kept turning");
    }

    // Signs in A2, whose IsQd starts at 0, and then undoes it with the list style's padded number.
    void checkInTimeHasWholeSecondsAndUndoClearsIt() {
        fillMeeting();
        // The card number is quoted through lit, as the module quotes it; the meeting number goes
        // in bare.
        QVERIFY2(dba.ExecuteSql(QString::fromLatin1(kSign).arg(lit(QStringLiteral("A2"))).arg(7)),
                 qPrintable(dba.LastError()));
        // Read from the stored file through the fixture, so this is the raw text that was written,
        // not the accessor's typed value.
        const QString stored =
            server
                .Scalar(QStringLiteral("select QdTime from CHRY where CardId='A2' and MeetingId=7"))
                .toString();
        // Requires exactly "yyyy-MM-dd HH:mm:ss", with no fraction. On failure it prints the
        // stored text.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                     .match(stored)
                     .hasMatch(),
                 qPrintable(stored));
        TClientDataSet ds;
        // The condition uses 'a2' while the row holds 'A2', so the read also shows that card
        // numbers compare without regard to case.
        QVERIFY(dba.ReadDataset(
            QStringLiteral("select QdTime,IsQd from CHRY where CardId='a2' and MeetingId=7"), &ds));
        // The text column is reported back as a date-time field, not as a string.
        QCOMPARE(ds.FieldByName(QStringLiteral("QdTime"))->DataType(), TFieldType::ftDateTime);
        const QDateTime qd = ds.FieldByName(QStringLiteral("QdTime"))->AsDateTime();
        // Zero milliseconds, together with the regex above, shows the time carries whole seconds
        // only.
        QCOMPARE(qd.time().msec(), 0);
        // The five-second window assumes the test and the server read nearby clocks.
        QVERIFY(qAbs(qd.secsTo(QDateTime::currentDateTime())) < 5);
        QVERIFY(ds.FieldByName(QStringLiteral("IsQd"))->AsBoolean());
        // The list style hands the number back with the name's padding blanks behind it.
        QVERIFY(
            dba.ExecuteSql(QString::fromLatin1(kUndo).arg(lit(QStringLiteral("A2     "))).arg(7)));
        // Undo leaves no time behind, a NULL rather than an empty text.
        QVERIFY(
            server
                .Scalar(QStringLiteral("select QdTime from CHRY where CardId='A2' and MeetingId=7"))
                .isNull());
        QCOMPARE(
            server.Scalar(QStringLiteral("select IsQd from CHRY where CardId='A2' and MeetingId=7"))
                .toInt(),
            0);
    }

    // datediff(day, ...) counts calendar-day boundaries crossed, so 00:00:00 and 23:59:59.997 on
    // the 20th give 0. The 21st at midnight gives -1 and the 19th at 23:59:59 gives 1.
    void dayDifferenceSelectsOneCalendarDay() {
        clearTables();
        // kRoster inner-joins DEPARTMENT, so every employee below needs an existing department 1
        // to show up at all.
        server.Exec(QStringLiteral("insert into Department(ID,DepName) values (1,'嘉宾')"));
        server.Exec(QStringLiteral(
            "insert into Employee(CardId,DepId,CreateTime) values "
            "('midnight',1,'2016-05-20 00:00:00'),('late',1,'2016-05-20 23:59:59.997'),"
            "('next',1,'2016-05-21 00:00:00'),('before',1,'2016-05-19 23:59:59')"));
        TClientDataSet ds;
        // %1 is the search text as the module puts it into a quoted literal.
        const QString filter = QStringLiteral(" and datediff(day,Employee.CreateTime,'%1')=0");
        QVERIFY2(
            dba.ReadDataset(QLatin1String(kRoster) + filter.arg(QStringLiteral("2016-05-20")), &ds),
            qPrintable(dba.LastError()));
        // Sorted because kRoster has no ORDER BY.
        QStringList found = column(ds, "CardId");
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("late"), QStringLiteral("midnight")}));
        // The column is reported with its date-time type through the join.
        QCOMPARE(ds.FieldByName(QStringLiteral("CreateTime"))->DataType(), TFieldType::ftDateTime);
        // The date may also be written as "2016/5/21", which selects only the row at midnight on
        // the 21st.
        QVERIFY(
            dba.ReadDataset(QLatin1String(kRoster) + filter.arg(QStringLiteral("2016/5/21")), &ds));
        QCOMPARE(column(ds, "CardId"), QStringList{QStringLiteral("next")});
        // A search text that is no date makes the read fail.
        QVERIFY(!dba.ReadDataset(QLatin1String(kRoster) + filter.arg(QStringLiteral("张三")), &ds));
        QVERIFY(dba.LastError().contains(QLatin1String("Conversion failed")));
    }

    // The statement names the alias num, while the field is read as "Num". Meeting 7 has 5 rows
    // with ISCH=1, and 3 of them (A1, A3, A5) are checked in.
    void countAliasIsReadAsNum() {
        fillMeeting();
        TClientDataSet ds;
        QVERIFY(dba.ReadDataset(
            QStringLiteral("select count(*) as num from CHRY where MeetingId=7 and IsCH=1 "), &ds));
        QCOMPARE(ds.FieldByName(QStringLiteral("Num"))->AsInteger(), 5);
        QVERIFY(dba.ReadDataset(
            QStringLiteral(
                "select count(*) as num from CHRY where MeetingId=7 and Isqd=1 and IsCH=1"),
            &ds));
        QCOMPARE(ds.FieldByName(QStringLiteral("Num"))->AsInteger(), 3);
    }

    // Each row pairs a statement with the card numbers it must return, in order. In the check-in
    // list A4 drops out (no department), A5 drops out (no employee) and A6 drops out (isch=1). The
    // list is ordered by QdTime desc, giving A3 (09:30), A1 (09:00), then A2 with no time.
    void parenthesisedJoins_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("check-in list, all")
            << QString::fromLatin1(kSwipeList).arg(7).arg(QStringLiteral(" "))
            << QStringList{QStringLiteral("A3"), QStringLiteral("A1"), QStringLiteral("A2")};
        QTest::newRow("check-in list, checked in")
            << QString::fromLatin1(kSwipeList).arg(7).arg(QStringLiteral(" and isqd=1 "))
            << QStringList{QStringLiteral("A3"), QStringLiteral("A1")};
        QTest::newRow("check-in list, not yet")
            << QString::fromLatin1(kSwipeList).arg(7).arg(QStringLiteral(" and isqd=0 "))
            << QStringList{QStringLiteral("A2")};
        // No ISCH condition, so A6 is listed. A4 and A5 still drop out of the inner joins, and
        // A1's meeting-8 row is kept out by MEETINGID=7.
        QTest::newRow("meeting attendees")
            << QStringLiteral(
                   "SELECT CHRY.CardId,CHRY.ISCH,NAME,DEPNAME,Company FROM (CHRY INNER JOIN "
                   "EMPLOYEE ON "
                   "CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=7) INNER JOIN DEPARTMENT ON "
                   "EMPLOYEE.DEPID=DEPARTMENT.ID order by Chry.CardId")
            << QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
                           QStringLiteral("A6")};
        // No department join, so A4 is back. mobile is not Null leaves out A2, and A5 has no
        // Employee row to join.
        QTest::newRow("SMS grid")
            << QStringLiteral(
                   "select CHRy.CardId,Name,Mobile from CHRy inner join Employee on "
                   "employee.CardID=Chry.CardId "
                   "and MeetingId=7 and (mobile is not Null) Order by Chry.CardId")
            << QStringList{QStringLiteral("A1"), QStringLiteral("A3"), QStringLiteral("A4"),
                           QStringLiteral("A6")};
        // Employee drives this join, so each employee with a meeting-7 row appears once: A1 to A4
        // and A6.
        QTest::newRow("QR export")
            << QStringLiteral(
                   "select Employee.CardId,WXImg from Employee inner join Chry on "
                   "Chry.CardId=Employee.CardId and "
                   "MeetingId=7 order by Employee.CardId")
            << QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
                           QStringLiteral("A4"), QStringLiteral("A6")};
    }
    // Reloads the register for each row, so rows cannot see each other's writes.
    void parenthesisedJoins() {
        QFETCH(QString, sql);
        QFETCH(QStringList, cards);
        fillMeeting();
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(sql, &ds), qPrintable(dba.LastError()));
        QCOMPARE(column(ds, "CardId"), cards);
    }

    // The remaining statement texts of the modules, completed as the modules complete them;
    // rows is what a read yields or what a command changes (-1: the statement must fail).
    void moduleStatements_data() {
        // read chooses ReadDataset or ExecuteCommand. rows is the record count or changed-row
        // count. customerColumns adds three Employee columns around the statement.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("customerColumns");
        // Selects ShopName, CusNAME and Address, which Employee has only while moduleStatements
        // has added them. The same text without them is expected to fail.
        const QString customer = QStringLiteral(
            "SELECT CHRY.CardId,ShopName,CusNAME,DEPNAME,Mobile,QdTime,IsQd, Name,Address FROM "
            "(CHRY INNER JOIN EMPLOYEE ON "
            "CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=7 and isch=1 %1 ) INNER JOIN "
            "DEPARTMENT ON Employee.DEPID=DEPARTMENT.ID");
        // Arguments is never cleared, so its single row is there for every data row.
        QTest::newRow("settings row")
            << QStringLiteral("SELECT * FROM Arguments") << true << 1 << false;
        QTest::newRow("settings row with a condition")
            << QStringLiteral("SELECT * FROM Arguments WHERE ID=1") << true << 1 << false;
        QTest::newRow("meetings with condition and order")
            << QStringLiteral(
                   "SELECT [ID],[Title],[BeginTime],[EndTime],[Remark],[IsClose] FROM Meeting "
                   "WHERE Title='大会' ORDER BY ID")
            << true << 1 << false;
        QTest::newRow("categories")
            << QStringLiteral("SELECT [ID],[DepName],[Password],[DepId],[PY] FROM Department")
            << true << 2 << false;
        QTest::newRow("category by number")
            << QStringLiteral(
                   "SELECT [ID],[DepName],[Password],[DepId],[PY] FROM Department WHERE DepId='02'")
            << true << 1 << false;
        // ExtraColumn is emptied by clearTables, so reading the custom fields gives no rows but
        // must still succeed.
        QTest::newRow("custom fields")
            << QStringLiteral(
                   "SELECT [ID],[FieldName],[Field],[FieldType],[Info],[Length] FROM ExtraColumn")
            << true << 0 << false;
        QTest::newRow("editor categories")
            << QStringLiteral("select ID,DepName from Department order by Id") << true << 2
            << false;
        QTest::newRow("editor custom fields")
            << QStringLiteral("select FieldName,Field,FieldType,Info  from ExtraColumn order by Id")
            << true << 0 << false;
        QTest::newRow("roster tree")
            << QStringLiteral("select Id,DEPName from DEPARTMENT order by Id") << true << 2
            << false;
        // A1 to A5 have ISCH=1 for meeting 7, which makes 5.
        QTest::newRow("customer total")
            << QStringLiteral("select ID from CHRY where MeetingId=7 and IsCH=1 ") << true << 5
            << false;
        QTest::newRow("customer checked in")
            << QStringLiteral("select ID from CHRY where MeetingId=7 and Isqd=1 and IsCH=1") << true
            << 3 << false;
        // 'a6' finds A6 without regard to case. No ISCH condition, so A6's ISCH=0 row counts.
        QTest::newRow("membership")
            << QStringLiteral("select ID from CHRY where CardId='a6' and MeetingId=7") << true << 1
            << false;
        // The trailing blank in 'A3 ' is ignored, and A3 is checked in with ISCH=1, which makes
        // one row.
        QTest::newRow("repeat")
            << QStringLiteral(
                   "select ID from CHRY where CardId='A3 ' and MeetingId=7 and IsQd=1 and ISCH=1")
            << true << 1 << false;
        QTest::newRow("customer list without its columns")
            << customer.arg(QStringLiteral(" ")) << true << -1 << false;
        // With the columns added: A1, A2 and A3. A4 has no department, A5 has no employee and A6
        // has isch=0. Checked in among them are A1 and A3, which makes 2.
        QTest::newRow("customer list") << customer.arg(QStringLiteral(" ")) << true << 3 << true;
        QTest::newRow("customer list, checked in")
            << customer.arg(QStringLiteral(" and isqd=1 ")) << true << 2 << true;
        QTest::newRow("close meeting")
            << QStringLiteral("update Meeting set IsClose=1 where Id=7") << false << 1 << false;
        QTest::newRow("reopen meeting")
            << QStringLiteral("update Meeting set IsClose=0 where Id=7") << false << 1 << false;
        QTest::newRow("delete meeting")
            << QStringLiteral("DELETE FROM Meeting WHERE ID=7 ") << false << 1 << false;
        // Only meeting 7 exists after fillMeeting, so one row changes.
        QTest::newRow("delete all meetings")
            << QStringLiteral("DELETE FROM Meeting") << false << 1 << false;
        QTest::newRow("delete category")
            << QStringLiteral("DELETE FROM Department WHERE ID=2 ") << false << 1 << false;
        // Departments 1 and 2 make 2 rows.
        QTest::newRow("delete all categories")
            << QStringLiteral("DELETE FROM Department") << false << 2 << false;
        // Both picked cards have a meeting-7 row, which makes 2. A1's meeting-8 row is outside the
        // condition.
        QTest::newRow("remove picked attendees")
            << QStringLiteral("delete from CHRY where MeetingId=7 and CardId in ('A1','A2')")
            << false << 2 << false;
    }
    // A negative rows means the call must fail. Otherwise it must succeed and match the count
    // exactly.
    void moduleStatements() {
        QFETCH(QString, sql);
        QFETCH(bool, read);
        QFETCH(int, rows);
        QFETCH(bool, customerColumns);
        fillMeeting();
        if (customerColumns) {
            // Added through dba as one batch, so the columns exist on the server the statement is
            // read from.
            QVERIFY(dba.ExecuteBatchSql(
                {QStringLiteral("ALTER TABLE Employee ADD ShopName Varchar(50)"),
                 QStringLiteral("ALTER TABLE Employee ADD CusName Varchar(50)"),
                 QStringLiteral("ALTER TABLE Employee ADD Address Varchar(50)")}));
        }
        if (read) {
            TClientDataSet ds;
            const bool ok = dba.ReadDataset(sql, &ds);
            // Success is required exactly when a count is expected. The message shows the server's
            // error either way.
            QVERIFY2(ok == (rows >= 0), qPrintable(dba.LastError()));
            if (ok)
                QCOMPARE(ds.RecordCount(), rows);
        } else {
            // Starts at -1 so that a count the call never set cannot pass as a real one.
            int changed = -1;
            QVERIFY2(dba.ExecuteCommand(sql, &changed) == (rows >= 0), qPrintable(dba.LastError()));
            if (rows >= 0)
                QCOMPARE(changed, rows);
        }
        // Drops the added columns so that later data rows see Employee as fillMeeting expects it.
        if (customerColumns)
            QVERIFY(
                dba.ExecuteBatchSql({QStringLiteral("ALTER TABLE Employee DROP COLUMN ShopName"),
                                     QStringLiteral("ALTER TABLE Employee DROP COLUMN CusName"),
                                     QStringLiteral("ALTER TABLE Employee DROP COLUMN Address")}));
    }

    // Department.Id holds integers. The quoted '2' must still select department 2, whose only
    // employee is A2.
    void categoryKeyComparedWithQuotedNumber() {
        fillMeeting();
        TClientDataSet ds;
        QVERIFY(dba.ReadDataset(QLatin1String(kRoster) + QStringLiteral(" and DEPARTMENT.Id='2' "),
                                &ds));
        QCOMPARE(column(ds, "CardId"), QStringList{QStringLiteral("A2")});
        // A like pattern with wildcards on both sides, in a non-ASCII text, finds one name. The
        // field is then read as "NAME".
        QVERIFY(dba.ReadDataset(QLatin1String(kRoster) + QStringLiteral(" and Name like '%李%' "),
                                &ds));
        QCOMPARE(column(ds, "NAME"), QStringList{QStringLiteral("李娜")});
    }

    // The same query spelled four ways: upper case, lower case, mixed case, and bracketed names.
    // Each must reach the same table, columns and row.
    void namesInAnyCaseReachTheSameObjects_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("upper") << QStringLiteral(
            "SELECT CARDID, NAME FROM EMPLOYEE WHERE CARDID='A1'");
        QTest::newRow("lower") << QStringLiteral(
            "select cardid, name from employee where cardid='a1'");
        QTest::newRow("mixed") << QStringLiteral(
            "select CardID, Name from Employee where cardId='A1'");
        QTest::newRow("brackets") << QStringLiteral(
            "select [CardId],[name] from [EMPLOYEE] where [CARDID]='A1'");
    }
    // Besides the read, UpdateRecord is given a lower-case table name and a lower-case card number
    // in its condition. The new Mobile is then read back through the fixture.
    void namesInAnyCaseReachTheSameObjects() {
        QFETCH(QString, sql);
        fillMeeting();
        TClientDataSet ds;
        QVERIFY2(dba.ReadDataset(sql, &ds), qPrintable(dba.LastError()));
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("王伟"));
        TQBParcel p;
        p.PutStringGoods(QStringLiteral("MOBILE"), QStringLiteral("13911112222"));
        QVERIFY(dba.UpdateRecord(QStringLiteral("employee"), QStringLiteral("cardid='a1' "), &p));
        QCOMPARE(server.Scalar(QStringLiteral("select Mobile from Employee where CardId='A1'"))
                     .toString(),
                 QStringLiteral("13911112222"));
    }

    // Bracketed column names in the statement texts used by the meeting entity.
    void entityStatementsWithSquareBrackets() {
        fillMeeting();
        TClientDataSet ds;
        QVERIFY(dba.ReadDataset(
            QStringLiteral("SELECT [ID],[Title],[BeginTime],[EndTime],[Remark],[IsClose] FROM "
                           "Meeting ORDER BY Id desc"),
            &ds));
        QCOMPARE(ds.RecordCount(), 1);
        // The far-off EndTime comes back as that exact date at midnight.
        QCOMPARE(ds.FieldByName(QStringLiteral("EndTime"))->AsDateTime(),
                 QDateTime(QDate(2999, 1, 1), QTime(0, 0)));
        // fillMeeting never sets IsClose, so the field has its Boolean type but holds NULL.
        QCOMPARE(ds.FieldByName(QStringLiteral("IsClose"))->DataType(), TFieldType::ftBoolean);
        QVERIFY(ds.FieldByName(QStringLiteral("IsClose"))->IsNull());
        int rows = -1;
        // The changed-row count is returned through rows.
        QVERIFY(
            dba.ExecuteCommand(QStringLiteral("update Meeting set IsClose=1 where Id=7 "), &rows));
        QCOMPARE(rows, 1);
        // ExecuteSql reports only success. The fixture's count confirms the delete took effect.
        QVERIFY(dba.ExecuteSql(QStringLiteral("DELETE FROM Meeting WHERE id=7 ")));
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from Meeting")).toInt(), 0);
    }

    // Needs no reset: it reads only the Arguments row, which clearTables leaves in place. It
    // checks the column count and one field of each of four types.
    void settingsRowHasItsTypes() {
        TClientDataSet ds;
        QVERIFY(dba.ReadDataset(QStringLiteral("SELECT * FROM Arguments"), &ds));
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.FieldCount(), 26);
        QCOMPARE(ds.FieldByName(QStringLiteral("Sys_ExitAutoDBBak"))->DataType(),
                 TFieldType::ftBoolean);
        QCOMPARE(ds.FieldByName(QStringLiteral("Print_GaugeWidth"))->DataType(),
                 TFieldType::ftFloat);
        QCOMPARE(ds.FieldByName(QStringLiteral("sys_SnapCheck"))->DataType(),
                 TFieldType::ftInteger);
        QCOMPARE(ds.FieldByName(QStringLiteral("Sys_SMSPassword"))->DataType(),
                 TFieldType::ftString);
    }

    // The photo check-in reads EmpNo, EmpName and Number, which mirror CardId, Name and the key.
    void photoCheckInColumnsMirrorTheRegister() {
        // The statement selects EmpNo, EmpName and Number and joins on EmpNo. The register rows
        // were written with CardId, Name and Id only.
        fillMeeting();
        TClientDataSet ds;
        QVERIFY2(
            dba.ReadDataset(
                QStringLiteral(
                    "select Number,EmpName,Mobile,CHRY.EmpNo,QdTime,IsQd,QdPhoto from Employee "
                    "inner join CHRY on Employee.EmpNo=CHRY.EmpNo where CHRY.EmpNo='A3' and "
                    "CHRY.MeetingId=7"),
                &ds),
            qPrintable(dba.LastError()));
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("EmpName"))->AsString(), QStringLiteral("张强"));
        // Number must equal the Employee row's Id, read through the fixture as a 64-bit value.
        QCOMPARE(ds.FieldByName(QStringLiteral("Number"))->AsLargeInt(),
                 server.Scalar(QStringLiteral("select Id from Employee where CardId='A3'"))
                     .toLongLong());
        // Writes a check-in for A2 using the mirrored EmpNo in the condition, then checks the
        // stored row by CardId.
        TQBParcel p;
        p.PutBooleanGoods(QStringLiteral("IsQd"), true);
        p.PutDateTimeGoods(QStringLiteral("QdTime"),
                           QDateTime(QDate(2016, 5, 20), QTime(14, 3, 9)));
        // Six bytes given explicitly, so an embedded byte cannot cut the array short.
        p.PutStreamGoods(QStringLiteral("Qdphoto"), QByteArray("\xFF\xD8jpeg", 6));
        QVERIFY2(dba.UpdateRecord(QStringLiteral("CHRY"),
                                  QStringLiteral("EmpNo='A2' and MeetingId=7"), &p),
                 qPrintable(dba.LastError()));
        // The fixture returns rows as lists of values in select order. first() takes the one row
        // expected.
        const QVariantList row =
            server
                .Query(QStringLiteral(
                    "select IsQd,QdTime,QdPhoto from CHRY where CardId='A2' and MeetingId=7"))
                .first();
        QCOMPARE(row[0].toInt(), 1);
        // Stored as style-120 text. The time has zero milliseconds, so no fraction appears.
        QCOMPARE(row[1].toString(), QStringLiteral("2016-05-20 14:03:09"));
        // The stream is stored byte for byte.
        QCOMPARE(row[2].toByteArray(), QByteArray("\xFF\xD8jpeg", 6));
    }

    void alterTableInsideATransactionRollsBack() {
        clearTables();
        QVERIFY(dba.BeginTrans());
        // The same parcel is appended three times below; each append is one ExtraColumn row.
        TQBParcel row;
        row.PutStringGoods(QStringLiteral("FieldName"), QStringLiteral("地址"));
        row.PutStringGoods(QStringLiteral("Field"), QStringLiteral("C_dizhi"));
        row.PutIntegerGoods(QStringLiteral("Length"), 150);
        QVERIFY(dba.AppendRecord(QStringLiteral("ExtraColumn"), &row));
        QVERIFY(dba.ExecuteCommand(QStringLiteral("ALTER TABLE Employee ADD C_dizhi Varchar(50)")));
        QVERIFY(dba.RollbackTrans());
        QCOMPARE(server
                     .Scalar(QStringLiteral(
                         "select count(*) from pragma_table_info('Employee') where name='C_dizhi'"))
                     .toInt(),
                 0);
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from ExtraColumn")).toInt(), 0);
        // Committed, the column is there; adding it again fails inside the transaction.
        QVERIFY(dba.BeginTrans());
        QVERIFY(dba.AppendRecord(QStringLiteral("ExtraColumn"), &row));
        QVERIFY(dba.ExecuteCommand(QStringLiteral("ALTER TABLE Employee ADD C_dizhi Varchar(50)")));
        QVERIFY(dba.CommitTrans());
        // The column now exists. The different spelling "c_DIZHI" still fails as a duplicate, so
        // column names compare without regard to case. The rollback leaves only the committed row.
        QVERIFY(dba.BeginTrans());
        QVERIFY(dba.AppendRecord(QStringLiteral("ExtraColumn"), &row));
        QVERIFY(
            !dba.ExecuteCommand(QStringLiteral("alter table EMPLOYEE add c_DIZHI Varchar(50)")));
        QVERIFY(dba.RollbackTrans());
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from ExtraColumn")).toInt(), 1);
        // A custom column that takes the name of a joined column makes the joined lists fail.
        QVERIFY(dba.ExecuteCommand(QStringLiteral("ALTER TABLE Employee ADD QdTime Varchar(50)")));
        TClientDataSet ds;
        QVERIFY(
            !dba.ReadDataset(QString::fromLatin1(kSwipeList).arg(7).arg(QStringLiteral(" ")), &ds));
        QVERIFY(dba.LastError().contains(QLatin1String("ambiguous")));
        // Removes the clashing column so that later slots join as before.
        QVERIFY(dba.ExecuteBatchSql({QStringLiteral("ALTER TABLE Employee DROP COLUMN QdTime")}));
    }

    // A separate accessor on the same connection, with no target node or database set. Outside a
    // transaction a failing statement returns false; inside one it throws EDatabaseError.
    void raiseInTransactionRaises() {
        TDBAccessor main;
        main.SetConnection(conn.get());
        main.RaiseInTransaction = true;
        QVERIFY(!main.ExecuteSql(QStringLiteral("select nonsense from nowhere")));
        QVERIFY(main.BeginTrans());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 main.ExecuteSql(QStringLiteral("select nonsense from nowhere")));
        // Ends the transaction opened on the shared connection before any later slot uses it.
        QVERIFY(main.RollbackTrans());
    }

    // A DROP COLUMN and the matching metadata delete run as one batch. A failing statement
    // anywhere in it leaves every statement of that batch without effect.
    void dropColumnInABatchIsAllOrNothing() {
        clearTables();
        // The column is added through dba. The metadata row and an employee value are inserted
        // directly, so the drop has data to carry.
        QVERIFY(dba.ExecuteCommand(QStringLiteral("ALTER TABLE Employee ADD C_drop Varchar(50)")));
        server.Exec(
            QStringLiteral("insert into ExtraColumn(FieldName,Field,FieldType,Length) values "
                           "('x','C_drop',0,150)"));
        server.Exec(QStringLiteral("insert into Employee(CardId,C_drop) values ('A1','v')"));
        const QStringList batch = {QStringLiteral("ALTER TABLE Employee DROP COLUMN C_drop"),
                                   QStringLiteral("delete from ExtraColumn where Field='C_drop'")};
        QVERIFY2(dba.ExecuteBatchSql(batch), qPrintable(dba.LastError()));
        QCOMPARE(server
                     .Scalar(QStringLiteral(
                         "select count(*) from pragma_table_info('Employee') where name='C_drop'"))
                     .toInt(),
                 0);
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from ExtraColumn")).toInt(), 0);
        // The column is gone now: the batch fails and the row it would delete stays.
        server.Exec(
            QStringLiteral("insert into ExtraColumn(FieldName,Field,FieldType,Length) values "
                           "('x','C_drop',0,150)"));
        // The DROP now fails because the column is gone. The delete after it must not leave its
        // effect, and the fixture still counts one row.
        QVERIFY(!dba.ExecuteBatchSql(batch));
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from ExtraColumn")).toInt(), 1);
        // Later statements of a failed batch are undone too.
        QVERIFY(!dba.ExecuteBatchSql(
            {QStringLiteral("delete from ExtraColumn"), QStringLiteral("delete from Nowhere")}));
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from ExtraColumn")).toInt(), 1);
    }

    // Reads the roster through the PagingQuery procedure, 50 rows to a page, and checks the totals
    // and the pages against the 123 rows inserted.
    void pagingQuery() {
        clearTables();
        server.Exec(QStringLiteral("insert into Department(ID,DepName) values (1,'嘉宾')"));
        // 123 attendees; some share a name so that only the order of every column keeps pages
        // apart.
        for (int i = 1; i <= 123; ++i)
            server.Exec(
                QStringLiteral("insert into Employee(CardId,DepId,Name) values (?1,1,?2)"),
                {QStringLiteral("C%1").arg(i % 7 == 0 ? QStringLiteral("x") : QString::number(i)),
                 QStringLiteral("同名")});
        // Fills the parcel with the statement, page number and page size, then runs the procedure.
        // It needs at least two result sets and reads the second (index 1) as the page.
        // @allrecords is read back from the same parcel after the call. Returns false on any
        // failure, leaving total and cards unchanged.
        auto page = [&](const QString& sql, int n, qint64* total, QStringList* cards) {
            TQBParcel p;
            p.PutStringGoods(QStringLiteral("@sqlstr"), sql);
            p.PutIntegerGoods(QStringLiteral("@currentpage"), n);
            p.PutIntegerGoods(QStringLiteral("@pagesize"), 50);
            p.PutIntegerGoods(QStringLiteral("@allrecords"), 0, 3);
            int sets = 0;
            if (!dba.ReadStoredProcDataset(QStringLiteral("PagingQuery"), &p, &sets))
                return false;
            TClientDataSet ds;
            if (sets < 2 || !dba.GetStoredProcDataset(1, &ds))
                return false;
            *total = p.GetIntegerGoods(QStringLiteral("@allrecords"));
            *cards = column(ds, "CardId");
            return true;
        };
        QStringList all, cards;
        qint64 total = -1;
        // Pages 1 and 2 hold 50 rows and page 3 the remaining 23. Reading each page a second time
        // must give the same cards in the same order.
        for (int n = 1; n <= 3; ++n) {
            QVERIFY2(page(QLatin1String(kRoster), n, &total, &cards), qPrintable(dba.LastError()));
            QCOMPARE(total, 123);
            QCOMPARE(cards.size(), n < 3 ? 50 : 23);
            all += cards;
            QStringList again;
            QVERIFY(page(QLatin1String(kRoster), n, &total, &again));
            QCOMPARE(again, cards);
        }
        QStringList expected;
        for (int i = 1; i <= 123; ++i)
            expected << QStringLiteral("C%1").arg(i % 7 == 0 ? QStringLiteral("x")
                                                             : QString::number(i));
        // Sorting both lists shows the three pages together hold every row exactly once, including
        // all 17 "Cx" cards.
        all.sort();
        expected.sort();
        QCOMPARE(all, expected);
        // A page past the end succeeds with no rows, and the total is still reported.
        QVERIFY(page(QLatin1String(kRoster), 4, &total, &cards));
        QCOMPARE(total, 123);
        QVERIFY(cards.isEmpty());
        // A filter that matches nothing gives a total of 0 and an empty page, not a failure.
        QVERIFY(page(QLatin1String(kRoster) + QStringLiteral(" and Name like '%nobody%'"), 1,
                     &total, &cards));
        QCOMPARE(total, 0);
        QVERIFY(cards.isEmpty());
        // Only one SELECT is accepted.
        QVERIFY(!page(QStringLiteral("select 1; delete from Employee"), 1, &total, &cards));
        QVERIFY(!page(QStringLiteral("delete from Employee"), 1, &total, &cards));
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from Employee")).toInt(), 123);
    }

    void recordsWriteOnlyTheColumnsThatCarryAValue() {
        fillMeeting();
        // Parcel: the key is never written, Booleans and times reach bit and datetime, an empty
        // picture is no picture.
        TQBParcel p;
        // The value 999 for the key must not reach the row.
        p.PutIntegerGoods(QStringLiteral("ID"), 999);
        p.PutStringGoods(QStringLiteral("Title"), QStringLiteral("新会议"));
        p.PutDateTimeGoods(QStringLiteral("EndTime"),
                           QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 600)));
        p.PutBooleanGoods(QStringLiteral("IsClose"), false);
        QVERIFY2(dba.AppendRecord(QStringLiteral("Meeting"), &p), qPrintable(dba.LastError()));
        // Read straight from the file, so the date-time is seen as the text that was stored.
        const QVariantList m =
            server
                .Query(QStringLiteral(
                    "select ID,EndTime,IsClose,BeginTime from Meeting where Title='新会议'"))
                .first();
        QVERIFY(m[0].toInt() != 999);
        // The 600 milliseconds are kept in the stored text.
        QCOMPARE(m[1].toString(), QStringLiteral("2030-01-02 03:04:05.600"));
        QCOMPARE(m[2].toInt(), 0);
        // BeginTime was not in the parcel, so it stays NULL.
        QVERIFY(m[3].isNull());
        // One-row dataset: NULL fields are not written, so the stored value stays.
        TClientDataSet row;
        // A one-row dataset used as the update source. Title and IsClose are left unset below and
        // so stay NULL.
        row.AddField(QStringLiteral("ID"), TFieldType::ftInteger);
        row.AddField(QStringLiteral("Title"), TFieldType::ftString);
        row.AddField(QStringLiteral("Remark"), TFieldType::ftString);
        row.AddField(QStringLiteral("IsClose"), TFieldType::ftBoolean);
        row.CreateDataSet();
        row.Append();
        row.FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
        row.FieldByName(QStringLiteral("Remark"))->SetAsString(QStringLiteral("备注"));
        row.Post();
        // The condition picks meeting 7. Only Remark carries a value, so Title keeps its stored
        // value and IsClose stays NULL.
        QVERIFY2(dba.UpdateRecord(QStringLiteral("Meeting"), QStringLiteral("Id=7 "), &row),
                 qPrintable(dba.LastError()));
        const QVariantList u =
            server.Query(QStringLiteral("select Title,Remark,IsClose from Meeting where ID=7"))
                .first();
        QCOMPARE(u[0].toString(), QStringLiteral("大会"));
        QCOMPARE(u[1].toString(), QStringLiteral("备注"));
        QVERIFY(u[2].isNull());
        // Empty stream: no picture (NULL).
        TQBParcel pic;
        // The goods is named "photo" while the column is Photo, and its empty byte array is stored
        // as NULL.
        pic.PutStreamGoods(QStringLiteral("photo"), QByteArray());
        QVERIFY(dba.UpdateRecord(QStringLiteral("Employee"), QStringLiteral("CardId='A1' "), &pic));
        QVERIFY(
            server.Scalar(QStringLiteral("select Photo from Employee where CardId='A1'")).isNull());
        // A goods that names no column refuses the row; so does an empty parcel, before any call.
        TQBParcel bad;
        // A goods whose name matches no column of Meeting makes the append fail, with the goods'
        // name in the error.
        bad.PutStringGoods(QStringLiteral("NoSuchColumn"), QStringLiteral("x"));
        QVERIFY(!dba.AppendRecord(QStringLiteral("Meeting"), &bad));
        QVERIFY(dba.LastError().contains(QLatin1String("NoSuchColumn")));
        // offline has no connection at all. Getting exactly this message shows the empty-parcel
        // check comes before any use of the connection.
        TDBAccessor offline;
        TQBParcel empty;
        QVERIFY(!offline.AppendRecord(QStringLiteral("Meeting"), &empty));
        QCOMPARE(offline.LastError(), QStringLiteral("the parcel holds no goods"));
        QVERIFY(!offline.UpdateRecord(QStringLiteral("Meeting"), QStringLiteral("Id=7"), &empty));
        QVERIFY(!dba.UpdateRecord(QStringLiteral("Meeting"), QStringLiteral("Id=7"), &empty));
        QCOMPARE(dba.LastError(), QStringLiteral("the parcel holds no goods"));
        // A condition cannot carry a second statement.
        QVERIFY(!dba.UpdateRecord(QStringLiteral("Meeting"),
                                  QStringLiteral("Id=7; delete from CHRY"), &p));
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from CHRY")).toInt(), 7);
    }

    // An update's condition is one expression: what would follow it in the statement is
    // refused with nothing written, and the update answers success only when it wrote.
    void updateConditionIsOneExpression_data() {
        // Each condition comes with whether the title change must be stored. A trailing line
        // comment is accepted, while a RETURNING clause or a second statement is refused.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("written");
        QTest::newRow("expression") << "Id=7" << true;
        QTest::newRow("trailing comment") << "Id=7 -- the meeting" << true;
        QTest::newRow("returning the key") << "Id=7 RETURNING ID" << false;
        QTest::newRow("returning every column") << "1=1 returning *" << false;
        QTest::newRow("returning behind parentheses") << "(Id=7) returning (Title)" << false;
        QTest::newRow("second statement") << "Id=7; delete from CHRY" << false;
    }
    // The call's result must equal written. On refusal the error names the single-expression rule,
    // the title keeps its stored value and the register keeps its 7 rows.
    void updateConditionIsOneExpression() {
        QFETCH(QString, condition);
        QFETCH(bool, written);
        fillMeeting();
        TQBParcel row;
        row.PutStringGoods(QStringLiteral("Title"), QStringLiteral("改名"));
        QCOMPARE(dba.UpdateRecord(QStringLiteral("Meeting"), condition, &row), written);
        if (!written)
            QVERIFY2(dba.LastError().contains(QLatin1String("single expression")),
                     qPrintable(dba.LastError()));
        QCOMPARE(server.Scalar(QStringLiteral("select Title from Meeting where ID=7")).toString(),
                 written ? QStringLiteral("改名") : QStringLiteral("大会"));
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from CHRY")).toInt(), 7);
    }

    // Card numbers holding quotes, comment markers, a statement separator, brackets, or 10000
    // characters. Each must be stored and matched as plain text.
    void hostileCardNumbersAreHarmless_data() {
        QTest::addColumn<QString>("card");
        QTest::newRow("or 1=1") << QStringLiteral("' or 1=1 --");
        QTest::newRow("drop table") << QStringLiteral("';drop table CHRY;--");
        QTest::newRow("10000 characters") << QString(10000, u'9');
        QTest::newRow("quotes and brackets") << QStringLiteral("[A1]'\"); --");
    }
    // Appends the card as a meeting-7 row, finds it through a quoted literal, signs it in through
    // kSign, then writes it into A1's Employee row with UpdateRecord.
    void hostileCardNumbersAreHarmless() {
        QFETCH(QString, card);
        fillMeeting();
        TQBParcel add;
        add.PutStringGoods(QStringLiteral("CardId"), card);
        add.PutIntegerGoods(QStringLiteral("MeetingId"), 7);
        add.PutBooleanGoods(QStringLiteral("ISCH"), true);
        QVERIFY2(dba.AppendRecord(QStringLiteral("CHRY"), &add), qPrintable(dba.LastError()));
        // Membership, check-in through a quoted literal, and an update through UpdateRecord.
        TClientDataSet ds;
        QVERIFY(dba.ReadDataset(
            QStringLiteral("select ID from CHRY where CardId=%1 and MeetingId=7").arg(lit(card)),
            &ds));
        QCOMPARE(ds.RecordCount(), 1);
        QVERIFY(dba.ExecuteSql(QString::fromLatin1(kSign).arg(lit(card)).arg(7)));
        TQBParcel upd;
        upd.PutStringGoods(QStringLiteral("CardId"), card);
        QVERIFY(dba.UpdateRecord(QStringLiteral("Employee"), QStringLiteral("CardId='A1' "), &upd));
        // Eight rows: the 7 from fillMeeting plus the appended one. Four are checked in: A1, A3,
        // A5 and the new card.
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from CHRY")).toInt(), 8);
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from CHRY where IsQd=1")).toInt(),
                 4);
        // The row with the highest ID, the one just appended, is checked in and holds the card
        // exactly as given.
        QCOMPARE(server
                     .Scalar(QStringLiteral(
                         "select CardId from CHRY where IsQd=1 and ID=(select max(ID) from CHRY)"))
                     .toString(),
                 card);
        // Bound as a parameter, so the comparison is against the exact text. Exactly one employee,
        // A1's former row, now holds it, and the employee count is still 5.
        QCOMPARE(
            server.Scalar(QStringLiteral("select count(*) from Employee where CardId=?1"), {card})
                .toInt(),
            1);
        QCOMPARE(server.Scalar(QStringLiteral("select count(*) from Employee")).toInt(), 5);
    }

    // qbnode --sql writes the register with the server's own rules: its NOCASE (case beyond
    // ASCII, trailing blanks) orders the indexes as the server reads them, and the kept counts
    // follow a REPLACE. A statement that fails leaves nothing written.
    void sqlFileRunsWithTheServersRules_data() {
        // file is the script text, or a null string for a path that is never written. status is
        // the expected exit code, said a text the output must contain, and employees the Employee
        // count afterwards.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("employees");
        // Three statements, despite the semicolon in the comment and in 'x;y'. The REPLACE takes
        // over the seeded CHRY row with ID 100 from A1.
        QTest::newRow("all ran")
            << QStringLiteral(
                   "-- fill a list; a ';' in a comment ends nothing\n"
                   "INSERT INTO Employee (CardId, DepId, Name) VALUES ('N1 ', 1, 'Émile'),\n"
                   "  ('N2', 1, 'x;y');\n"
                   "REPLACE INTO CHRY (ID, CardId, MeetingId, ISCH, IsQd)\n"
                   "  VALUES (100, 'N2', 7, 1, 0);\n"
                   "INSERT INTO CHRY (CardId, MeetingId, ISCH, IsQd) VALUES ('N1 ', 7, 1, 1)")
            << 0 << QStringLiteral("3 statements ran") << 2;
        QTest::newRow("second fails")
            << QStringLiteral(
                   "INSERT INTO Employee (CardId, DepId, Name) VALUES ('N1', 1, 'a');\n"
                   "\n"
                   "INSERT INTO NoSuchTable VALUES (1);\n"
                   "INSERT INTO Employee (CardId, DepId, Name) VALUES ('N3', 1, 'c');")
            << 1 << QStringLiteral("statement 2 (line 3) failed: no such table: NoSuchTable") << 0;
        // The file is one transaction: one of its own would have written what ran before it.
        for (const char* control : {"COMMIT", "END", "BEGIN", "ROLLBACK", "SAVEPOINT s",
                                    "RELEASE s", "/* ; */ commit transaction"})
            QTest::newRow(qPrintable(QStringLiteral("transaction control: %1").arg(control)))
                << QStringLiteral(
                       "INSERT INTO Employee (CardId, DepId, Name) VALUES ('N1', 1, "
                       "'a');\n%1;\n"
                       "INSERT INTO Employee (CardId, DepId, Name) VALUES ('N2', 1, "
                       "'b');\nINSERT INTO NoSuchTable VALUES (1);")
                       .arg(QLatin1String(control))
                << 1 << QStringLiteral("statement 2 (line 2) begins or ends a transaction") << 0;
        // A session's rules: what a client may not do, the file may not either.
        QTest::newRow("the register's version")
            << QStringLiteral(
                   "INSERT INTO Employee (CardId, DepId, Name) VALUES ('N1', 1, 'a');\n"
                   "PRAGMA user_version = 0;")
            << 1 << QStringLiteral("statement 2 (line 2) failed: not authorized") << 0;
        // Turning recursive triggers off is denied before the REPLACE can run.
        QTest::newRow("recursive triggers off")
            << QStringLiteral(
                   "PRAGMA recursive_triggers = OFF;\n"
                   "REPLACE INTO CHRY (ID, CardId, MeetingId, ISCH, IsQd)\n"
                   "  VALUES (100, 'A1', 7, 1, 1);")
            << 1 << QStringLiteral("statement 1 (line 1) failed: not authorized") << 0;
        // The server keeps ChryLog, and dropping it is refused.
        QTest::newRow("the change log dropped")
            << QStringLiteral("DROP TABLE ChryLog;") << 1
            << QStringLiteral("table ChryLog is kept by the server") << 0;
        // Thirty random blobs of 1000000 bytes each, about 30 MB. The run must fail with a
        // memory-limit message.
        QTest::newRow("more memory than a request may take")
            << QStringLiteral("SELECT ") +
                   QStringList(30, QStringLiteral("randomblob(1000000)")).join(u',') +
                   QStringLiteral(";")
            << 1 << QStringLiteral("bytes of memory") << 0;
        // Semicolons in a string are read once, however many there are.
        QTest::newRow("a long string of semicolons")
            << QStringLiteral(
                   "INSERT INTO Employee (CardId, DepId, Name) VALUES ('N1 ', 1, 'Émile'),\n"
                   "  ('N2', 1, 'x;y');\n"
                   "UPDATE Employee SET Remark = '%1' WHERE CardId = 'N2';\n"
                   "INSERT INTO CHRY (CardId, MeetingId, ISCH, IsQd) VALUES ('N1 ', 7, 1, 1)")
                   .arg(QString(900000, u';'))
            << 0 << QStringLiteral("3 statements ran") << 2;
        // Comments only, so there is no statement to run and the exit code is 1.
        QTest::newRow("only comments") << QStringLiteral("-- nothing;\n/* here */\n") << 1
                                       << QStringLiteral("holds no statement") << 0;
        // A null file leaves fill.sql unwritten, so the path given to --sql does not exist.
        QTest::newRow("no such file") << QString() << 1 << QStringLiteral("cannot read") << 0;
    }
    void sqlFileRunsWithTheServersRules() {
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(int, employees);
        // Its own fixture and file, so the shared server's register is not touched.
        QbnodeFixture own;
        // A request may hold 18 MiB of SQLite's memory.
        own.SetSetting(QStringLiteral("MaxResultBytes"), 1 << 20);
        QVERIFY2(own.Start(), qPrintable(own.LastError()));
        // Seeds meeting 7 and register row 100 for A1, checked in. In the "all ran" row the
        // REPLACE swaps that row for N2 (not checked in) and N1 is added checked in, which gives
        // Attending 2 and CheckedIn 1.
        QVERIFY(own.Exec(QStringLiteral(
            "insert into Meeting(ID,Title,EndTime) values (7,'大会','2999-01-01 00:00:00')")));
        QVERIFY(
            own.Exec(QStringLiteral("insert into CHRY(ID,CardId,MeetingId,ISCH,IsQd) values "
                                    "(100,'A1',7,1,1)")));
        // Stopped first: --sql refuses to write while a qbnode serves the register.
        QVERIFY(own.Stop());

        const QString sqlFile = own.Dir() + QStringLiteral("/fill.sql");
        if (!file.isNull()) {
            // Scoped inside the if, so the file is closed and flushed before the process reads it.
            QFile f(sqlFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file.toUtf8());
        }
        QProcess run;
        // Arguments: the flag, the script path, and the register's directory.
        run.start(own.QbnodePath(), {QStringLiteral("--sql"), sqlFile, own.Dir()});
        QVERIFY(run.waitForFinished(60000));
        // Output and error streams together, so said may appear in either.
        const QString out =
            QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError());
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY2(run.exitCode() == status, qPrintable(out));
        QVERIFY2(out.contains(said), qPrintable(out));

        // Restarted and reached through a new accessor, so the checks read the file as a served
        // register.
        QVERIFY2(own.Start(), qPrintable(own.LastError()));
        auto c = own.NewConnection();
        QVERIFY2(c->Connected(), qPrintable(c->LastError()));
        TDBAccessor a;
        a.SetConnection(c.get());
        a.SetTargetNodeId(c->UserNodeId);
        a.SetDatabaseId(QStringLiteral("kelt"));
        // Returns -1 when the read fails, so a failed read cannot pass as a count of 0.
        auto count = [&](const QString& sql) {
            TClientDataSet ds;
            if (!a.ReadDataset(sql, &ds))
                return -1;
            return ds.Fields(0)->AsInteger();
        };
        QCOMPARE(count(QStringLiteral("select count(*) from Employee")), employees);
        // 'n1' reaches 'N1 ' despite the case and the trailing blank. 'ÉMILE' reaches 'Émile', a
        // case difference beyond ASCII. The CHRY row for 'N1 ' is matched by 'N1'.
        if (status == 0) {
            // Through the index on CardId and by the server's NOCASE.
            QCOMPARE(count(QStringLiteral("select count(*) from Employee where CardId='n1'")), 1);
            QCOMPARE(count(QStringLiteral("select count(*) from Employee where Name='ÉMILE'")), 1);
            QCOMPARE(count(QStringLiteral("select count(*) from CHRY where CardId='N1'")), 1);
        }
        // The kept counts equal a count of the rows.
        QCOMPARE(count(QStringLiteral("select Attending from MeetingCounts where MeetingId=7")),
                 count(QStringLiteral("select count(*) from CHRY where MeetingId=7 and ISCH=1")));
        QCOMPARE(count(QStringLiteral("select CheckedIn from MeetingCounts where MeetingId=7")),
                 count(QStringLiteral(
                     "select count(*) from CHRY where MeetingId=7 and ISCH=1 and IsQd=1")));
        // Run through the fixture's Scalar after the restart. The file must report "ok".
        QCOMPARE(own.Scalar(QStringLiteral("pragma integrity_check")).toString(),
                 QStringLiteral("ok"));
    }

    // While a qbnode serves the register, qbnode --sql writes nothing and says so; once it has
    // stopped, the same file runs.
    void sqlFileWaitsForTheServerToStop() {
        // Left running while the script is tried the first time.
        QbnodeFixture own;
        QVERIFY2(own.Start(), qPrintable(own.LastError()));
        const QString sqlFile = own.Dir() + QStringLiteral("/fill.sql");
        {
            QFile f(sqlFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("INSERT INTO Employee (CardId, DepId, Name) VALUES ('N1', 1, 'a');\n");
        }
        // Returns -1 on a timeout or an abnormal exit, otherwise the exit code, with the combined
        // output put into out.
        auto run = [&](QString* out) {
            QProcess p;
            p.start(own.QbnodePath(), {QStringLiteral("--sql"), sqlFile, own.Dir()});
            if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
                return -1;
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitCode();
        };
        QString out;
        // Exit code 1 while the server runs. The output must name the running qbnode and say
        // nothing was run.
        QCOMPARE(run(&out), 1);
        QVERIFY2(out.contains(QLatin1String("a qbnode serves the register")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("nothing was run")), qPrintable(out));
        // Read through the running fixture: no employee was written.
        QCOMPARE(own.Scalar(QStringLiteral("select count(*) from Employee")).toInt(), 0);
        QVERIFY(own.Stop());
        // Once stopped, the same script runs with exit code 0 and its single insert is in the
        // file.
        QCOMPARE(run(&out), 0);
        QCOMPARE(own.Scalar(QStringLiteral("select count(*) from Employee")).toInt(), 1);
    }
};

// Creates a QCoreApplication without GUI and runs the slots in order. The moc include that follows
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestQbnodeSql)
#include "test_qbnode_sql.moc"
