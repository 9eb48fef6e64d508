// Every meeting's check-in counts kept by triggers equal the counts of its rows after any
// write: rows added, checked in, undone, taken out of or moved between meetings, odd flags,
// deletes, renamed tables, and an older database that gains the counts on start.
#include <QtTest>

#include "QbnodeFixture.h"

class TestMeetingCounts : public QObject {
    Q_OBJECT
    QbnodeFixture server;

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

    void init() {
        QVERIFY(server.Exec("delete from CHRY"));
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

    // A database of the version before the counts gains them, filled from its rows, on start.
    void olderDatabaseGainsTheCounts() {
        QVERIFY(server.Stop());
        for (const char* trigger :
             {"MeetingCounts_Insert", "MeetingCounts_Update", "MeetingCounts_Delete"})
            QVERIFY(server.Exec(QStringLiteral("drop trigger %1").arg(QLatin1String(trigger))));
        QVERIFY(server.Exec("drop table MeetingCounts"));
        QVERIFY(server.Exec("pragma user_version = 5"));
        QVERIFY(server.Exec("update CHRY set IsQd=1 where ID=4"));
        QVERIFY2(server.Start(), qPrintable(server.LastError() + server.ServerLog()));
        QCOMPARE(server.Scalar("pragma user_version").toInt(), 6);
        QCOMPARE(kept(), QStringLiteral("1:2/1 2:1/1"));
        QVERIFY(server.Exec("update CHRY set IsQd=1 where ID=1"));
        QCOMPARE(kept(), counted());
    }
};

QTEST_GUILESS_MAIN(TestMeetingCounts)
#include "test_meeting_counts.moc"
