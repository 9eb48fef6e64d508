// The change log of the check-in lists: which writes add which entries, the "read everything
// again" entry on every start, pruning, and an older database that gains the log on start.
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "QbnodeFixture.h"
#include "RequestBudget.h"
#include "ServerDatabase.h"
#include "ServerSide.h"

namespace {

// The seeded register. Meeting 1: rows 10 (A1), 12 (B2), 13 (C3, no attendee); meeting 2: row
// 11 (A1). A1 is in category 1, B2 in category 2.
const char* const kSeed[] = {
    "delete from CHRY",
    "delete from Employee",
    "delete from Department",
    "insert into Department(ID,DepName) values(1,'教师'),(2,'记者')",
    "insert into Employee(Id,CardId,DepId,Name) values(1,'A1',1,'张三'),(2,'B2',2,'李四')",
    "insert into CHRY(ID,CardId,MeetingId,ISCH,IsQd) values(10,'A1',1,1,0),(11,'A1',2,1,0),"
    "(12,'B2',1,1,0),(13,'C3',1,1,0)",
};

}  // namespace

class TestChangeLog : public QObject {
    Q_OBJECT
    QbnodeFixture server;

    qint64 newest() const { return server.Scalar("select max(Seq) from ChryLog").toLongLong(); }

    // The entries after `seen` as "row:meeting" ("*" for read everything again), sorted.
    QStringList entriesAfter(qint64 seen) const {
        QStringList out;
        for (const QVariantList& row :
             server.Query("select ChryId,MeetingId from ChryLog where Seq>?1", {seen}))
            out << (row.at(1).isNull() ? QStringLiteral("*")
                                       : row.at(0).toString() + u':' + row.at(1).toString());
        out.sort();
        return out;
    }

public:
    // The in-process connection of startStepsEndAndSayWhy counts SQLite's memory as qbnode
    // does, which is set up before this process first uses SQLite (the fixture's reads do).
    TestChangeLog() { qbserver::RequestBudget::CountSqliteMemory(); }

private slots:
    void initTestCase() { QVERIFY2(server.Start(), qPrintable(server.LastError())); }

    void init() {
        for (const char* sql : kSeed) QVERIFY2(server.Exec(QLatin1String(sql)), sql);
    }

    void writesAreLogged_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("check-in")
            << "update CHRY set IsQd=1,QdTime='2026-01-05 09:00:00' where ID=10"
            << QStringList{"10:1"};
        QTest::newRow("undo of a whole meeting")
            << "update CHRY set IsQd=0 where MeetingId=1" << QStringList{"10:1", "12:1", "13:1"};
        QTest::newRow("row added")
            << "insert into CHRY(ID,CardId,MeetingId,ISCH) values(14,'B2',2,1)"
            << QStringList{"14:2"};
        QTest::newRow("row removed") << "delete from CHRY where ID=12" << QStringList{"12:1"};
        QTest::newRow("row moved to another meeting")
            << "update CHRY set MeetingId=2 where ID=12" << QStringList{"12:1", "12:2"};
        QTest::newRow("attendee renamed")
            << "update Employee set Name='王五' where Id=1" << QStringList{"10:1", "11:2"};
        QTest::newRow("attendee's number changed")
            << "update Employee set CardId='C3' where Id=1" << QStringList{"10:1", "11:2", "13:1"};
        QTest::newRow("number compared without case")
            << "update Employee set Mobile='1' where CardId='a1'" << QStringList{"10:1", "11:2"};
        QTest::newRow("attendee added for a listed number")
            << "insert into Employee(CardId,DepId,Name) values('C3',1,'赵六')"
            << QStringList{"13:1"};
        QTest::newRow("attendee deleted")
            << "delete from Employee where Id=2" << QStringList{"12:1"};
        QTest::newRow("attendee's category changed")
            << "update Employee set DepId=1 where Id=2" << QStringList{"12:1"};
        QTest::newRow("category renamed")
            << "update Department set DepName='嘉宾' where ID=1" << QStringList{"*"};
        QTest::newRow("category added")
            << "insert into Department(ID,DepName) values(3,'工作人员')" << QStringList{"*"};
        QTest::newRow("category deleted")
            << "delete from Department where ID=2" << QStringList{"*"};
        QTest::newRow("a meeting's title")
            << "update Meeting set Title='年会' where ID=1" << QStringList{};
        QTest::newRow("an attendee of no list")
            << "insert into Employee(CardId,DepId,Name) values('Z9',1,'无')" << QStringList{};
    }
    void writesAreLogged() {
        QFETCH(QString, sql);
        QFETCH(QStringList, entries);
        const qint64 seen = newest();
        QVERIFY2(server.Exec(sql), qPrintable(sql));
        QCOMPARE(entriesAfter(seen), entries);
    }

    // A file may be replaced while the server is down: every start tells the desks to read
    // everything again.
    void everyStartAsksForAWholeRead() {
        QVERIFY(server.Exec("update CHRY set IsQd=1 where ID=10"));
        const qint64 seen = newest();
        QVERIFY(server.Restart());
        QCOMPARE(entriesAfter(seen), QStringList{"*"});
    }

    // The log keeps about the newest entries; a desk further behind finds its entry gone.
    void oldEntriesArePruned() {
        const qint64 first = server.Scalar("select min(Seq) from ChryLog").toLongLong();
        QVERIFY(
            server.Exec("with recursive k(i) as (select 1 union all select i+1 from k where "
                        "i<103000) insert into ChryLog(ChryId,MeetingId) select i,999 from k"));
        const qint64 count = server.Scalar("select count(*) from ChryLog").toLongLong();
        QVERIFY2(count <= 100000 + 1024, qPrintable(QString::number(count)));
        QVERIFY(count >= 100000);
        QVERIFY(server.Scalar("select min(Seq) from ChryLog").toLongLong() > first);
        QVERIFY(server.Exec("delete from ChryLog where MeetingId=999"));
    }

    // A database of the version before the log gains it on start, with every row kept, and its
    // writes are logged from then on.
    void olderDatabaseGainsTheLog() {
        QVERIFY(server.Stop());
        for (const QVariantList& trigger :
             server.Query("select name from sqlite_schema where type='trigger'"))
            QVERIFY(server.Exec(QStringLiteral("drop trigger %1").arg(trigger.at(0).toString())));
        QVERIFY(server.Exec("drop table ChryLog"));
        QVERIFY(server.Exec("pragma user_version = 4"));
        // Every row names an attendee: a later step removes those that name none.
        QVERIFY(server.Exec("insert into Employee(CardId,DepId,Name) values('C3',1,'赵六')"));
        const QString rows =
            server.Query("select group_concat(ID||CardId||MeetingId,',') from CHRY")
                .at(0)
                .at(0)
                .toString();
        QVERIFY2(server.Start(), qPrintable(server.LastError() + server.ServerLog()));
        QCOMPARE(server.Scalar("pragma user_version").toInt(), 11);
        QCOMPARE(server.Query("select group_concat(ID||CardId||MeetingId,',') from CHRY")
                     .at(0)
                     .at(0)
                     .toString(),
                 rows);
        const qint64 seen = newest();
        QVERIFY(seen > 0);
        QVERIFY(server.Exec("update CHRY set IsQd=1 where ID=13"));
        QCOMPARE(entriesAfter(seen), QStringList{"13:1"});
    }

    // The start steps run under a time limit: a step that does not end is stopped, and the
    // start fails with the step's name and the reason, as it does for a step that fails; the
    // steps after it do not run.
    void startStepsEndAndSayWhy_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("why");
        QTest::newRow("never ends")
            << "select count(*) from (with recursive c(i) as (select 1 union all select i+1 "
               "from c) select i from c)"
            << "stopped after 300 ms";
        QTest::newRow("fails") << "insert into Missing values (1)"
                               << "no such table: Missing";
    }
    void startStepsEndAndSayWhy() {
        QFETCH(QString, sql);
        QFETCH(QString, why);
        QTemporaryDir dir;
        qbserver::ServerDatabase db;
        QString error;
        QVERIFY2(db.Open(dir.filePath(QStringLiteral("steps.db")), &error), qPrintable(error));
        qbserver::ServerSide side;
        bool later = false;
        side.AddStartStep(
            QStringLiteral("the step under test"),
            [&](qbserver::ServerDatabase& d, QString* e) { return d.Execute(sql, nullptr, e); });
        side.AddStartStep(QStringLiteral("a later step"), [&](qbserver::ServerDatabase&, QString*) {
            later = true;
            return true;
        });
        QVERIFY(!side.RunStartSteps(db, &error, 300));
        QVERIFY2(error.contains(QLatin1String("start step \"the step under test\" failed")) &&
                     error.contains(why),
                 qPrintable(error));
        QVERIFY(!later);
        // The connection serves on after the stopped step.
        QVERIFY2(db.Execute(QStringLiteral("create table After(x)"), nullptr, &error),
                 qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestChangeLog)
#include "test_change_log.moc"
