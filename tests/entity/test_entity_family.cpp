// The entity family: the row classes TMeeting, TDepartment and TExtraColumn and their lists, read
// and written through a real qbnode, with the rows checked in its database file.
#include <QtTest>

#include "Entity_Department.h"
#include "Entity_ExtraColumn.h"
#include "Entity_Meeting.h"
#include "Gbk.h"
#include "QbnodeFixture.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TUserConnection.h"

// The optional operations exist where the table has them, and only there.
template <class L>
concept HasPut = requires(L l) {
    // The requirement is only checked to compile and is never run; it asks whether Put takes an
    // index and a pointer, the form listOwnership uses.
    l.Put(0, nullptr);
};
template <class R>
concept HasRowDelete = requires(TDBAccessor* dba) {
    // Asks for a static Delete taking an accessor and a condition text, the form deleteCondition
    // calls on TMeeting and TDepartment.
    R::Delete(dba, QString());
};
// Checked at build time: if TExtraColumnList gains a Put or TExtraColumn a static Delete, the test
// stops compiling here instead of failing at run time.
static_assert(HasPut<TMeetingList> && HasPut<TDepartmentList> && !HasPut<TExtraColumnList>);
static_assert(HasRowDelete<TMeeting> && HasRowDelete<TDepartment> && !HasRowDelete<TExtraColumn>);

namespace {

// The end time carries seconds, so a read-back in insertSendsOnlySetColumns that dropped them
// would not compare equal.
const QDateTime kBegin(QDate(2026, 3, 5), QTime(9, 0, 0));
const QDateTime kEnd(QDate(2026, 3, 5), QTime(17, 30, 15));

// n times the text.
QString times(const QString& text, int n) {
    // Thin wrapper over QString::repeated; an n of 0 gives an empty string.
    return text.repeated(n);
}

}  // namespace

// One qbnode and one connection serve every case; init empties the three tables before each case,
// so no case depends on rows left by another.
class TestEntityFamily : public QObject {
    Q_OBJECT

    QbnodeFixture server;
    // Owned here; dba only holds the raw pointer set in initTestCase, so the connection has to
    // outlive every use of dba.
    std::unique_ptr<TUserConnection> connection;
    TDBAccessor dba;

    // QVERIFY2 returns from exec only, so a failing statement records a failure while the calling
    // case keeps running.
    void exec(const QString& sql) { QVERIFY2(server.Exec(sql), qPrintable(sql)); }

    // Brings the server back after a case that stopped it.
    void ensureServer() {
        // The server is started before reconnecting, since the connection cannot be opened without
        // it; load stops the server and the next init comes through here.
        if (!server.IsRunning())
            QVERIFY2(server.Start(), qPrintable(server.LastError()));
        if (!connection->Connected())
            QVERIFY(connection->Connect());
    }

private slots:
    // Every entity call in the cases goes through dba, so its connection, target node and database
    // are set once here.
    void initTestCase() {
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        connection = server.NewConnection();
        QVERIFY(connection && connection->Connected());
        dba.SetConnection(connection.get());
        dba.SetTargetNodeId(connection->UserNodeId);
        dba.SetDatabaseId(QStringLiteral("kelt"));
    }

    // Runs before every case; the server may have been stopped by load, so it is brought back
    // before the DELETE statements are sent.
    void init() {
        ensureServer();
        exec(QStringLiteral("DELETE FROM Meeting"));
        exec(QStringLiteral("DELETE FROM Department"));
        exec(QStringLiteral("DELETE FROM ExtraColumn"));
    }

    // The expected texts are compared whole; the condition's trailing blank is kept and " ORDER
    // BY" is appended after it, which gives the two blanks in the department row.
    void statements_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("meeting load")
            << TMeeting::SelectStatement(QString(), QString())
            << "SELECT [ID],[Title],[BeginTime],[EndTime],[Remark],[IsClose] FROM Meeting";
        QTest::newRow("meeting load ordered")
            << TMeeting::SelectStatement(QString(), "Id desc")
            << "SELECT [ID],[Title],[BeginTime],[EndTime],[Remark],[IsClose] FROM "
               "Meeting ORDER BY Id desc";
        QTest::newRow("department load with condition")
            << TDepartment::SelectStatement("DepId='a' ", "Id")
            << "SELECT [ID],[DepName],[Password],[DepId],[PY] FROM Department WHERE DepId='a'  "
               "ORDER BY Id";
        QTest::newRow("extra column load")
            << TExtraColumn::SelectStatement(QString(), "ID")
            << "SELECT [ID],[FieldName],[Field],[FieldType],[Info],[Length] FROM "
               "ExtraColumn ORDER BY ID";
        // With an empty condition no WHERE is written at all.
        QTest::newRow("meeting delete, empty condition")
            << EntityDeleteStatement("Meeting", QString()) << "DELETE FROM Meeting";
        QTest::newRow("meeting delete")
            << EntityDeleteStatement("Meeting", "id=7 ") << "DELETE FROM Meeting WHERE id=7 ";
        QTest::newRow("department delete, empty condition")
            << EntityDeleteStatement("Department", QString()) << "DELETE FROM Department";
        // The embedded quote is doubled and the whole is wrapped: O'Hara becomes 'O''Hara'.
        QTest::newRow("quoted literal") << QuotedStr("O'Hara") << "'O''Hara'";
    }
    void statements() {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // The template has one field per column, in column order, with the column's type.
    void memDataSet() {
        // The template comes back already open and with no records.
        auto ds = TMeeting::CreateMemDataSet();
        QVERIFY(ds->Active());
        QCOMPARE(ds->RecordCount(), 0);
        QStringList names;
        for (int i = 0; i < ds->FieldCount(); ++i) names << ds->Fields(i)->FieldName();
        QCOMPARE(names, QStringList({"ID", "Title", "BeginTime", "EndTime", "Remark", "IsClose"}));
        // Only a sample of the types is checked: the key, a text, a time and the flag column.
        QCOMPARE(ds->Fields(0)->DataType(), TFieldType::ftInteger);
        QCOMPARE(ds->Fields(1)->DataType(), TFieldType::ftString);
        QCOMPARE(ds->Fields(2)->DataType(), TFieldType::ftDateTime);
        QCOMPARE(ds->Fields(5)->DataType(), TFieldType::ftBoolean);
        auto dep = TDepartment::CreateMemDataSet();
        // Department has five columns and ExtraColumn six; the fourth field of each is checked by
        // name or type.
        QCOMPARE(dep->FieldCount(), 5);
        QCOMPARE(dep->Fields(3)->FieldName(), QStringLiteral("DepId"));
        auto extra = TExtraColumn::CreateMemDataSet();
        QCOMPARE(extra->FieldCount(), 6);
        QCOMPARE(extra->Fields(3)->DataType(), TFieldType::ftInteger);
    }

    // An empty condition deletes every meeting; a condition only the rows it selects.
    void deleteCondition() {
        // Three rows so that removing the middle one shows the condition picked exactly one.
        exec("INSERT INTO Meeting (ID, Title) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
        QVERIFY(TMeeting::Delete(&dba, "id=2 "));
        QCOMPARE(server.Scalar("SELECT group_concat(ID) FROM Meeting").toString(),
                 QStringLiteral("1,3"));
        QVERIFY(TMeeting::Delete(&dba, QString()));
        QCOMPARE(server.Scalar("SELECT count(*) FROM Meeting").toInt(), 0);
        // The SQL literal 'x''1' stores x'1; QuotedStr builds the same doubled quote, so the
        // condition matches that stored value and leaves 'y'.
        exec("INSERT INTO Department (DepId, DepName) VALUES ('x''1', 'q'), ('y', 'r')");
        QVERIFY(TDepartment::Delete(&dba, "DepId=" + QuotedStr("x'1") + ' '));
        QCOMPARE(server.Scalar("SELECT group_concat(DepId) FROM Department").toString(),
                 QStringLiteral("y"));
    }

    // Four setters: the database assigns the key and IsClose takes the column's default, so
    // neither was sent (the table is given a default of 0 to tell "not sent" from "sent NULL").
    void insertSendsOnlySetColumns() {
        // The table is dropped and rebuilt with a DEFAULT on IsClose and an INTEGER PRIMARY KEY,
        // so the database assigns the key; the rebuilt table stays for later cases.
        exec("DROP TABLE Meeting");
        exec(
            "CREATE TABLE Meeting (ID INTEGER PRIMARY KEY, Title VARCHAR(50) COLLATE NOCASE, "
            "BeginTime DATETIME, "
            "EndTime DATETIME, Remark VARCHAR(200) COLLATE NOCASE, IsClose BIT DEFAULT 0)");
        // With 41 already taken the key the database assigns next is 42, checked below.
        exec("INSERT INTO Meeting (ID, Title) VALUES (41, 'earlier')");
        TMeeting m;
        m.SetTitle("年会");
        m.SetBeginTime(kBegin);
        m.SetEndTime(kEnd);
        m.SetRemark("line one\nline two");
        // Insert does not write the assigned key back: HasID stays clear and ID stays 0.
        QVERIFY(m.Insert(&dba));
        QVERIFY(!m.HasID);
        QCOMPARE(m.ID, 0);
        QVERIFY(!m.HasIsClose);
        const auto rows =
            server.Query("SELECT ID, IsClose, Remark FROM Meeting WHERE Title='年会'");
        QCOMPARE(rows.size(), 1);
        // 42 is one past the existing 41, showing the key came from the database and not from the
        // entity.
        QCOMPARE(rows[0][0].toInt(), 42);
        QCOMPARE(rows[0][1].toInt(), 0);
        // A stored 0 that is not NULL means the default applied, so IsClose was left out of the
        // INSERT.
        QVERIFY(!rows[0][1].isNull());
        QCOMPARE(rows[0][2].toString(), QStringLiteral("line one\nline two"));
        // Read back through the list: the times as sent.
        auto list = TMeetingList::Load(&dba, "Title=" + QuotedStr("年会"), QString());
        QVERIFY(list);
        QCOMPARE(list->Count(), 1);
        QCOMPARE(list->Get(0)->BeginTime, kBegin);
        QCOMPARE(list->Get(0)->EndTime, kEnd);
        // A read sets the flag for every non-NULL column, so the stored 0 arrives with HasIsClose
        // set.
        QVERIFY(list->Get(0)->HasIsClose);
        QVERIFY(!list->Get(0)->IsClose);
    }

    // A NULL IsClose reads as false with its flag clear, and an Update of that entity leaves the
    // stored NULL alone; a set flag is written.
    void nullIsCloseNotSentByUpdate() {
        // Row 5 has a NULL IsClose and row 6 a set one, so both read paths are seen.
        exec("INSERT INTO Meeting (ID, Title, IsClose) VALUES (5, 'open', NULL), (6, 'shut', 1)");
        // Ordered by Id, so Get(0) is row 5 and Get(1) row 6.
        auto list = TMeetingList::Load(&dba, QString(), "Id");
        QVERIFY(list);
        QCOMPARE(list->Count(), 2);
        TMeeting* open = list->Get(0);
        QVERIFY(open->HasID);
        QCOMPARE(open->ID, 5);
        // NULL columns read with their flag clear and the member at its default: false for
        // IsClose, an invalid time for BeginTime.
        QVERIFY(!open->HasIsClose);
        QVERIFY(!open->IsClose);
        QVERIFY(!open->HasBeginTime);
        QVERIFY(!open->BeginTime.isValid());
        open->SetTitle("open, renamed");
        // Update sends the flagged columns only; the key was flagged by the read and is sent with
        // its own value.
        QVERIFY(open->Update(&dba, "Id=5 "));
        auto row = server.Query("SELECT Title, IsClose, ID FROM Meeting WHERE ID=5");
        QCOMPARE(row[0][0].toString(), QStringLiteral("open, renamed"));
        QVERIFY(row[0][1].isNull());
        QCOMPARE(row[0][2].toInt(), 5);  // the key carried along is not changed
        TMeeting* shut = list->Get(1);
        QVERIFY(shut->HasIsClose && shut->IsClose);
        // HasIsClose is already set from the read, so assigning the member alone is enough for the
        // new value to be sent.
        shut->IsClose = false;  // as the module does after opening it
        QVERIFY(shut->Update(&dba, "Id=6 "));
        QCOMPARE(server.Scalar("SELECT IsClose FROM Meeting WHERE ID=6").toInt(), 0);
        // The stored values stay for columns whose flag is clear.
        exec("UPDATE Meeting SET Remark='kept' WHERE ID=5");
        // A new entity with only its title flagged, to show that Update leaves the other stored
        // columns untouched.
        TMeeting fresh;
        fresh.SetTitle("only the title");
        QVERIFY(fresh.Update(&dba, "Id=5 "));
        row = server.Query("SELECT Title, Remark, IsClose FROM Meeting WHERE ID=5");
        QCOMPARE(row[0][0].toString(), QStringLiteral("only the title"));
        QCOMPARE(row[0][1].toString(), QStringLiteral("kept"));
        QVERIFY(row[0][2].isNull());
    }

    // Texts are cut to their column's width in GBK bytes without splitting a character.
    void textsCutToWidth_data() {
        // Widths in GBK bytes: Title 50, Remark 200, DepId 12, DepName 40, PY 20, Password 40,
        // FieldName 20, Info 150; a Chinese character counts two bytes.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QString a60 = times("a", 60);
        QTest::newRow("title 60 ASCII bytes") << "Meeting"
                                              << "Title" << a60 << times("a", 50);
        // 49 ASCII bytes then a Chinese character on bytes 50 and 51: it is left out whole.
        QTest::newRow("title straddling")
            << "Meeting"
            << "Title" << times("a", 49) + times("会", 6) << times("a", 49);
        // 30 Chinese characters are 60 bytes; 25 of them fill the 50 exactly.
        QTest::newRow("title 30 Chinese") << "Meeting"
                                          << "Title" << times("会", 30) << times("会", 25);
        QTest::newRow("title fits") << "Meeting"
                                    << "Title" << times("b", 50) << times("b", 50);
        // 201 ASCII bytes lose one byte to fit 200.
        QTest::newRow("remark 201") << "Meeting"
                                    << "Remark" << times("r", 201) << times("r", 200);
        // One byte plus 100 Chinese characters is 201 bytes; 1 plus 99 times 2 is 199, and the
        // hundredth character would need bytes 200 and 201.
        QTest::newRow("remark straddling") << "Meeting"
                                           << "Remark"
                                           << "x" + times("备", 100) << "x" + times("备", 99);
        QTest::newRow("category number") << "Department"
                                         << "DepId"
                                         << "ABCDEFGHIJKLMN"
                                         << "ABCDEFGHIJKL";
        // One byte plus 6 characters is 13 bytes; 1 plus 5 times 2 is 11, and the sixth would end
        // on byte 13, beyond the 12.
        QTest::newRow("category number straddling") << "Department"
                                                    << "DepId"
                                                    << "1" + times("类", 6) << "1" + times("类", 5);
        QTest::newRow("category name") << "Department"
                                       << "DepName" << times("名", 21) << times("名", 20);
        QTest::newRow("initials") << "Department"
                                  << "PY" << times("p", 25) << times("p", 20);
        QTest::newRow("password") << "Department"
                                  << "Password" << times("h", 41) << times("h", 40);
        QTest::newRow("field label") << "ExtraColumn"
                                     << "FieldName" << times("标", 11) << times("标", 10);
        // "c|" is two bytes, so 75 repetitions fill the 150 exactly.
        QTest::newRow("choices") << "ExtraColumn"
                                 << "Info" << times("c|", 80) << times("c|", 75);
    }
    // Only the one column is set and the table is empty from init, so the Scalar below reads back
    // that single row.
    void textsCutToWidth() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        bool ok = false;
        if (table == "Meeting") {
            TMeeting m;
            // Any Meeting column other than Title goes through SetRemark; the rows only name those
            // two.
            column == "Title" ? m.SetTitle(typed) : m.SetRemark(typed);
            ok = m.Insert(&dba);
        } else if (table == "Department") {
            TDepartment d;
            if (column == "DepId")
                d.SetDepId(typed);
            if (column == "DepName")
                d.SetDepName(typed);
            if (column == "PY")
                d.SetPY(typed);
            if (column == "Password")
                d.SetPassword(typed);
            ok = d.Insert(&dba);
        } else {
            TExtraColumn e;
            // Any ExtraColumn column other than Info goes through SetFieldName, matching the two
            // rows that name ExtraColumn.
            column == "Info" ? e.SetInfo(typed) : e.SetFieldName(typed);
            ok = e.Insert(&dba);
        }
        QVERIFY(ok);
        const QString value =
            server.Scalar(QStringLiteral("SELECT %1 FROM %2").arg(column, table)).toString();
        QCOMPARE(value, stored);
        // The stored text is never longer in GBK bytes than what was typed.
        QVERIFY(GbkLength(value) <= GbkLength(typed));
    }

    // Texts lose blanks and control characters at both ends when read; inner ones stay.
    void textsTrimmedWhenRead() {
        // char(9), char(13) and char(10) put a tab, CR and LF into the stored texts so that
        // trimming of control characters is seen, alongside blanks.
        exec(
            "INSERT INTO Meeting (ID, Title, Remark) VALUES (1, '  周会 ' || char(9) || '  ', "
            "char(13) || char(10) "
            "|| 'a  b' || char(10))");
        exec(
            "INSERT INTO Department (ID, DepId, DepName, PY) VALUES (1, ' A1 ', ' 教 师 ', 'js   "
            "')");
        auto meetings = TMeetingList::Load(&dba, QString(), QString());
        QVERIFY(meetings);
        QCOMPARE(meetings->Get(0)->Title, QStringLiteral("周会"));
        QCOMPARE(meetings->Get(0)->Remark, QStringLiteral("a  b"));
        auto deps = TDepartmentList::Load(&dba, QString(), QString());
        QVERIFY(deps);
        QCOMPARE(deps->Get(0)->DepId, QStringLiteral("A1"));
        QCOMPARE(deps->Get(0)->DepName, QStringLiteral("教 师"));
        QCOMPARE(deps->Get(0)->PY, QStringLiteral("js"));
        // Password was not inserted, so it reads as NULL with its flag clear.
        QVERIFY(!deps->Get(0)->HasPassword);
    }

    // A closed dataset and an open one with no current record both give no entity.
    void createFromDataSet() {
        TClientDataSet closed;
        QVERIFY(!TMeeting::CreateFromDataSet(&closed));
        auto empty = TMeeting::CreateMemDataSet();
        QVERIFY(!TMeeting::CreateFromDataSet(empty.get()));
        exec("INSERT INTO Meeting (ID, Title, IsClose) VALUES (8, 'x', 1), (9, NULL, NULL)");
        TClientDataSet ds;
        // ReadDataset leaves the cursor on the first record; Next moves it to ID 9, the row with
        // NULLs.
        QVERIFY(dba.ReadDataset(TMeeting::SelectStatement(QString(), "ID"), &ds));
        ds.Next();
        auto second = TMeeting::CreateFromDataSet(&ds);
        QVERIFY(second);
        // RecNo counts from 1, so 2 is the record Next moved to.
        QCOMPARE(ds.RecNo(), 2);  // the dataset did not move
        QCOMPARE(second->ID, 9);
        QVERIFY(!second->HasTitle && second->Title.isEmpty());
        QVERIFY(!second->HasIsClose && !second->IsClose);
        QVERIFY(!second->HasRemark);
    }

    // An empty table gives an empty list; a refused read and a stopped server give none.
    void load() {
        // An empty result is a list with no items, not a null pointer.
        auto empty = TMeetingList::Load(&dba, QString(), "Id desc");
        QVERIFY(empty);
        QCOMPARE(empty->Count(), 0);
        QVERIFY(empty->Items().empty());
        auto none = TDepartmentList::Load(&dba, "DepId=" + QuotedStr("none"), "Id");
        QVERIFY(none);
        QCOMPARE(none->Count(), 0);
        // The rows are inserted out of ID order so that the "ID" ordering is seen in Get(0).
        exec(
            "INSERT INTO ExtraColumn (ID, FieldName, Field, FieldType, Info, Length) VALUES (2, "
            "'爱好', 'C_hobby', "
            "1, '读书|旅行', 150), (1, '生日', 'C_birth', 2, '', 150)");
        auto extras = TExtraColumnList::Load(&dba, QString(), "ID");
        QVERIFY(extras);
        QCOMPARE(extras->Count(), 2);
        QCOMPARE(extras->Get(0)->Field, QStringLiteral("C_birth"));
        QCOMPARE(extras->Get(1)->Info, QStringLiteral("读书|旅行"));
        QCOMPARE(extras->Get(1)->FieldType, 1);
        // A failed read, here from an unknown column, returns null, which tells it apart from an
        // empty list.
        QVERIFY(!TMeetingList::Load(&dba, "NoSuchColumn=1", QString()));
        QVERIFY(!TDepartmentList::Load(&dba, QString(), "NoSuchColumn"));
        // Once the server is stopped every read and write fails; the next case's init starts it
        // again.
        QVERIFY(server.Stop());
        QVERIFY(!TMeetingList::Load(&dba, QString(), QString()));
        TMeeting m;
        m.SetTitle("offline");
        QVERIFY(!m.Insert(&dba));
        QVERIFY(!m.Update(&dba, "Id=1 "));
        QVERIFY(!TMeeting::Delete(&dba, QString()));
        // The title flag survives the failed Insert and Update.
        QVERIFY(m.HasTitle);  // a failed write leaves the entity as it was
    }

    // Insert and Update of the custom-column definition, which has no row Delete.
    void extraColumnWrites() {
        TExtraColumn e;
        e.SetFieldName("部门");
        e.SetField("C_dept");
        e.SetFieldType(0);
        // An empty Info is still flagged, so an empty string is stored rather than NULL, as
        // checked at the end.
        e.SetInfo("");
        e.SetLength(150);
        QVERIFY(e.Insert(&dba));
        // Only FieldName and FieldType are flagged, so Field, Info and Length keep the values the
        // Insert stored.
        TExtraColumn change;
        change.SetFieldName("科室");
        change.SetFieldType(1);
        QVERIFY(change.Update(&dba, "Field=" + QuotedStr("C_dept") + ' '));
        const auto row =
            server.Query("SELECT FieldName, Field, FieldType, Info, Length FROM ExtraColumn");
        QCOMPARE(row.size(), 1);
        QCOMPARE(row[0][0].toString(), QStringLiteral("科室"));
        QCOMPARE(row[0][1].toString(), QStringLiteral("C_dept"));
        QCOMPARE(row[0][2].toInt(), 1);
        QCOMPARE(row[0][3].toString(), QString());
        QVERIFY(!row[0][3].isNull());
        QCOMPARE(row[0][4].toInt(), 150);
    }

    // The list owns what it holds; Put stores without freeing, Get lends, Delete frees.
    void listOwnership() {
        // Add takes ownership through unique_ptr; titles 0, 1 and 2 mark the three entities.
        TMeetingList list;
        for (int i = 0; i < 3; ++i) {
            auto m = std::make_unique<TMeeting>();
            m->SetTitle(QString::number(i));
            list.Add(std::move(m));
        }
        QCOMPARE(list.Count(), 3);
        TMeeting* first = list.Get(0);
        // Putting the pointer the slot already holds leaves it as it is, with nothing freed.
        list.Put(0, first);  // the entity already there: nothing changes
        QCOMPARE(list.Get(0), first);
        auto other = std::make_unique<TMeeting>();
        other->SetTitle("other");
        // Put takes a raw pointer and the list owns it from then on, so the unique_ptr gives it
        // up.
        list.Put(0, other.release());  // the list owns it now
        QCOMPARE(list.Get(0)->Title, QStringLiteral("other"));
        // The replaced entity is still alive and belongs to its holder.
        QCOMPARE(first->Title, QStringLiteral("0"));
        // Put did not free the replaced entity, so the test deletes it itself.
        delete first;
        list.Delete(1);  // frees "1" and closes the gap
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Get(1)->Title, QStringLiteral("2"));
        // An index past the end gives a null pointer rather than failing.
        QVERIFY(!list.Get(2));
        list.Delete(7);  // out of range: nothing
        // A negative index for Put, like 7 for Delete, changes nothing, as the unchanged count
        // shows.
        list.Put(-1, nullptr);
        QCOMPARE(list.Count(), 2);

        // Deleting the last item leaves both the count and Items empty.
        TDepartmentList one;
        one.Add(std::make_unique<TDepartment>());
        one.Delete(0);
        QCOMPARE(one.Count(), 0);
        QVERIFY(one.Items().empty());
        // The destructor of `list` frees "other" and "2".
    }
};

QTEST_GUILESS_MAIN(TestEntityFamily)
#include "test_entity_family.moc"
