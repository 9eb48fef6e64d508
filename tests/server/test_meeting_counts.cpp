// Every meeting's check-in counts kept by triggers equal the counts of its rows after any
// write: rows added, checked in, undone, taken out of or moved between meetings, odd flags,
// deletes, renamed tables, every conflict clause a client may send, and older databases that
// gain the counts, or have them recounted, on start.
#include <QtTest>

#include "QbnodeFixture.h"
#include "TDBAccessor.h"
#include "TUserConnection.h"

class TestMeetingCounts : public QObject {
    Q_OBJECT
    QbnodeFixture server;
    std::unique_ptr<TUserConnection> client;  // writes as the desks do, through the server

    // "meeting:attending/checked in" of every meeting the query answers, in its order.
    QString countsOf(const char* sql) const {
        QStringList out;
        for (const QVariantList& r : server.Query(QLatin1String(sql)))
            out << QStringLiteral("%1:%2/%3")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString());
        return out.join(u' ');
    }
    // By the counts kept, and by counting the rows.
    QString kept() const {
        return countsOf(
            "select MeetingId,Attending,CheckedIn from MeetingCounts where "
            "Attending<>0 or CheckedIn<>0 order by MeetingId");
    }
    QString counted() const {
        return countsOf(
            "select MeetingId,count(*),count(case when IsQd=1 then 1 end) from CHRY "
            "where IsCH=1 and MeetingId is not null group by MeetingId order by "
            "MeetingId");
    }

private slots:
    void initTestCase() { QVERIFY2(server.Start(), qPrintable(server.LastError())); }

    bool clientExecutes(const QString& sql) {
        if (!client || !client->Connected())
            client = server.NewConnection();
        TDBAccessor dba;
        dba.SetConnection(client.get());
        dba.TaskTimeout = 10;
        if (dba.ExecuteSql(sql))
            return true;
        qWarning("%s: %s", qPrintable(sql), qPrintable(dba.LastError()));
        return false;
    }

    void init() {
        QVERIFY(server.Exec("delete from CHRY"));
        QVERIFY(server.Exec("delete from MeetingCounts"));  // each case starts from exact counts
        QVERIFY(
            server.Exec("insert into CHRY(ID,CardId,MeetingId,ISCH,IsQd) values"
                        "(1,'A1',1,1,0),(2,'A2',1,1,1),(3,'A3',1,0,0),(4,'A1',2,1,0)"));
        QCOMPARE(kept(), QStringLiteral("1:2/1 2:1/0"));
    }

    void countsFollowEveryWrite_data() {
        QTest::addColumn<QStringList>("writes");
        const auto row = [](const char* name, QStringList writes) {
            QTest::newRow(name) << writes;
        };
        row("check-in and undo", {"update CHRY set IsQd=1,QdTime='2026-01-05 09:00:00' where ID=1",
                                  "update CHRY set IsQd=0,QdTime=NULL where ID=2"});
        row("a row added checked in",
            {"insert into CHRY(CardId,MeetingId,ISCH,IsQd) values('A9',3,1,1)"});
        row("taken out of and back into the meeting",
            {"update CHRY set ISCH=0 where ID=2", "update CHRY set ISCH=1 where ID=3"});
        row("moved to another meeting", {"update CHRY set MeetingId=2 where ID in (1,2)"});
        row("no meeting, then a meeting", {"update CHRY set MeetingId=NULL where ID=2",
                                           "update CHRY set MeetingId=5 where ID=2"});
        row("flags that are NULL or text",
            {"update CHRY set ISCH=NULL where ID=1", "update CHRY set IsQd=NULL where ID=2",
             "update CHRY set ISCH='1',IsQd='1' where ID=3", "update CHRY set ISCH=1 where ID=1"});
        row("several columns in one update",
            {"update CHRY set MeetingId=2,ISCH=1,IsQd=1 where ID=3"});
        row("deleted", {"delete from CHRY where ID=2", "delete from CHRY where MeetingId=2"});
        row("every row of a meeting at once", {"update CHRY set IsQd=1 where MeetingId=1"});
        // The triggers name both tables; SQLite rewrites trigger texts when either is renamed.
        row("tables renamed and back",
            {"alter table MeetingCounts rename to MeetingCountsAway",
             "alter table MeetingCountsAway rename to MeetingCounts",
             "alter table CHRY rename to ChryAway", "alter table ChryAway rename to CHRY",
             "update CHRY set IsQd=1 where ID=1",
             "insert into CHRY(CardId,MeetingId,ISCH,IsQd) values('A8',1,1,0)",
             "delete from CHRY where ID=2"});
    }
    void countsFollowEveryWrite() {
        QFETCH(QStringList, writes);
        for (const QString& sql : writes) {
            QVERIFY2(server.Exec(sql), qPrintable(sql));
            if (!sql.startsWith(QLatin1String("alter")))  // a table may be away
                QCOMPARE(kept(), counted());
        }
    }

    // The clause of the statement overrides the conflict clauses inside its triggers, and a
    // REPLACE deletes the row it meets without a DELETE statement.
    void countsFollowEveryConflictClause_data() {
        QTest::addColumn<QStringList>("writes");
        const auto row = [](const char* name, QStringList writes) {
            QTest::newRow(name) << writes;
        };
        const char* add = "into CHRY(CardId,MeetingId,ISCH,IsQd) values('A9',1,1,1)";
        for (const char* clause : {"insert or replace ", "replace ", "insert or ignore ",
                                   "insert or abort ", "insert or fail ", "insert or rollback "})
            row(qPrintable(QLatin1String(clause) + QLatin1String("a new row")),
                {QLatin1String(clause) + QLatin1String(add)});
        row("insert or replace a row of its meeting",
            {"insert or replace into CHRY(ID,CardId,MeetingId,ISCH,IsQd) "
             "values(2,'A2',1,1,0)"});
        row("replace a row into another meeting",
            {"replace into CHRY(ID,CardId,MeetingId,ISCH,IsQd) values(1,'A1',2,1,1)"});
        row("replace a row with no meeting",
            {"replace into CHRY(ID,CardId,MeetingId,ISCH,IsQd) values(2,'A2',NULL,1,1)"});
        row("insert or ignore a key that exists",
            {"insert or ignore into CHRY(ID,CardId,MeetingId,ISCH,IsQd) values(1,'A1',3,1,1)"});
        row("update or replace onto another row's key",
            {"update or replace CHRY set ID=2 where ID=4"});
        row("update or replace of the flags",
            {"update or replace CHRY set IsQd=1 where MeetingId=1",
             "update or ignore CHRY set ISCH=0 where ID=2",
             "update or fail CHRY set MeetingId=2 where ID=1"});
        row("upsert", {"insert into CHRY(ID,CardId,MeetingId,ISCH,IsQd) values(1,'A1',1,1,0) "
                       "on conflict(ID) do update set IsQd=1",
                       "insert into CHRY(ID,CardId,MeetingId,ISCH,IsQd) values(5,'A5',1,1,1) "
                       "on conflict(ID) do nothing"});
        row("replace twice in one batch",
            {"replace into CHRY(ID,CardId,MeetingId,ISCH,IsQd) values(2,'A2',1,1,1);"
             "replace into CHRY(ID,CardId,MeetingId,ISCH,IsQd) values(2,'A2',2,1,1)"});
    }
    void countsFollowEveryConflictClause() {
        QFETCH(QStringList, writes);
        for (const QString& sql : writes) {
            QVERIFY(clientExecutes(sql));
            QCOMPARE(kept(), counted());
        }
    }

    // A database whose counts an INSERT OR REPLACE has reset gets the triggers anew and its
    // counts recounted on start.
    void countsRecountedOnUpgrade() {
        QVERIFY(server.Stop());
        QVERIFY(server.Exec("update MeetingCounts set Attending=1,CheckedIn=1"));
        QVERIFY(server.Exec("pragma user_version = 6"));
        // Every row names an attendee: a later step removes those that name none.
        QVERIFY(
            server.Exec("insert into Employee(CardId,Name) select distinct CardId,'某' from CHRY"));
        QVERIFY2(server.Start(), qPrintable(server.LastError() + server.ServerLog()));
        QCOMPARE(server.Scalar("pragma user_version").toInt(), 11);
        QCOMPARE(kept(), QStringLiteral("1:2/1 2:1/0"));
        QVERIFY(
            clientExecutes(QStringLiteral("insert or replace into CHRY(CardId,MeetingId,ISCH,IsQd) "
                                          "values('A9',1,1,1)")));
        QCOMPARE(kept(), QStringLiteral("1:3/2 2:1/0"));
    }

    // A database of the version before the counts gains them, filled from its rows, on start.
    void olderDatabaseGainsTheCounts() {
        QVERIFY(server.Stop());
        for (const char* trigger :
             {"MeetingCounts_Insert", "MeetingCounts_Update", "MeetingCounts_Delete"})
            QVERIFY(server.Exec(QStringLiteral("drop trigger %1").arg(QLatin1String(trigger))));
        QVERIFY(server.Exec("drop table MeetingCounts"));
        QVERIFY(server.Exec("pragma user_version = 5"));
        // Every row names an attendee: a later step removes those that name none.
        QVERIFY(
            server.Exec("insert into Employee(CardId,Name) select distinct CardId,'某' from CHRY"));
        QVERIFY(server.Exec("update CHRY set IsQd=1 where ID=4"));
        QVERIFY2(server.Start(), qPrintable(server.LastError() + server.ServerLog()));
        QCOMPARE(server.Scalar("pragma user_version").toInt(), 11);
        QCOMPARE(kept(), QStringLiteral("1:2/1 2:1/1"));
        QVERIFY(server.Exec("update CHRY set IsQd=1 where ID=1"));
        QCOMPARE(kept(), counted());
    }
};

QTEST_GUILESS_MAIN(TestMeetingCounts)
#include "test_meeting_counts.moc"
