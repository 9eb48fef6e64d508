// The check-in desk's statements find their rows through the indexes meant for them, with or
// without the planner's statistics, an older database file gets those indexes on start without
// losing a row, and a check-in waits for another session's write instead of failing.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "RollcallServerSide.h"
#include "ServerDatabase.h"
#include "ServerSide.h"
#include "SqlDialect.h"
#include "TClientDataSet.h"

namespace {

// The texts as the desk sends them (number 'B000042', meeting 2).
const char kMembership[] = "select ID,ISCH from CHRY where CardId='B000042' and MeetingId=2";
const char kRepeat[] =
    "select ID from CHRY where CardId='B000042' and MeetingId=2 and IsQd=1 and ISCH=1";
const char kSign[] =
    "update CHRY set IsQd=1,QdTime=convert(varchar(100),getdate(),120) where CardId='B000042' and "
    "MeetingId=2 and ISCH=1";
const char kUndo[] = "update CHRY set IsQd=0,QdTime=NULL where CardId='B000042' and MeetingId=2";
const char kTotal[] = "select count(*) as num from CHRY where MeetingId=2 and IsCH=1 ";
const char kCounts[] =
    "select (select count(*) from CHRY where MeetingId=2 and IsCH=1) as Total,(select count(*) "
    "from CHRY where MeetingId=2 and Isqd=1 and IsCH=1) as CheckedIn";
const char kCheckedIn[] =
    "select count(*) as num from CHRY where MeetingId=2 and Isqd=1 and IsCH=1";

QString planOf(sqlite3* db, const char* sql) {
    const QByteArray text =
        ("EXPLAIN QUERY PLAN " + qbsql::Rewrite(QString::fromUtf8(sql))).toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    QStringList steps;
    while (sqlite3_step(st) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return steps.join(QStringLiteral("; "));
}

}  // namespace

class TestCheckinPlans : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    qbserver::ServerSide side;

    // Two meetings of 10,000 and one of 50, most of the big one checked in: the shape that made
    // the planner walk a whole meeting.
    void fill(qbserver::ServerDatabase& db) {
        QString error;
        const QString seq = QStringLiteral(
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<%1) ");
        QVERIFY2(db.Execute(seq.arg(10000) +
                                QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd) "
                                               "select printf('B%06d',i),2,1,(i%100<95) from k"),
                            nullptr, &error),
                 qPrintable(error));
        QVERIFY(db.Execute(
            seq.arg(10000) + QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd) "
                                            "select printf('B%06d',i),3,1,0 from k"),
            nullptr, &error));
        QVERIFY(
            db.Execute(seq.arg(50) + QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd) "
                                                    "select printf('B%06d',i),4,i%2,0 from k"),
                       nullptr, &error));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        serverside::RegisterRollcall(side);
    }

    void deskStatementsUseTheirIndexes_data() {
        QTest::addColumn<bool>("analyzed");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("plan");
        const struct {
            const char* name;
            const char* sql;
            const char* plan;
        } cases[] = {
            {"membership", kMembership,
             "SEARCH CHRY USING COVERING INDEX IX_CHRY_Meeting_Card_State (MeetingId=? AND "
             "CardId=?)"},
            {"repeat", kRepeat,
             "SEARCH CHRY USING COVERING INDEX IX_CHRY_Meeting_Card_State (MeetingId=? AND "
             "CardId=? AND ISCH=? AND IsQd=?)"},
            // The change log's triggers make the updates collect their rows first, from the index
            // alone.
            {"sign", kSign,
             "SEARCH CHRY USING COVERING INDEX IX_CHRY_Meeting_Card_State (MeetingId=? AND "
             "CardId=? AND "
             "ISCH=?)"},
            {"undo", kUndo,
             "SEARCH CHRY USING COVERING INDEX IX_CHRY_Meeting_Card_State (MeetingId=? AND "
             "CardId=?)"},
            {"total", kTotal,
             "SEARCH CHRY USING COVERING INDEX IX_CHRY_Meeting_Flags (MeetingId=? AND ISCH=?)"},
            {"both counts", kCounts,
             "SCAN CONSTANT ROW; SCALAR SUBQUERY 1; SEARCH CHRY USING COVERING INDEX "
             "IX_CHRY_Meeting_Flags (MeetingId=? AND ISCH=?); SCALAR SUBQUERY 2; SEARCH CHRY USING "
             "COVERING INDEX IX_CHRY_Meeting_Flags (MeetingId=? AND ISCH=? AND IsQd=?)"},
            {"checked in", kCheckedIn,
             "SEARCH CHRY USING COVERING INDEX IX_CHRY_Meeting_Flags (MeetingId=? AND ISCH=? AND "
             "IsQd=?)"},
        };
        for (bool analyzed : {false, true})
            for (const auto& c : cases)
                QTest::addRow("%s, %s", c.name, analyzed ? "analyzed" : "no statistics")
                    << analyzed << QString::fromLatin1(c.sql) << QString::fromLatin1(c.plan);
    }
    void deskStatementsUseTheirIndexes() {
        QFETCH(bool, analyzed);
        QFETCH(QString, sql);
        QFETCH(QString, plan);
        const QString file =
            dir.filePath(analyzed ? QStringLiteral("analyzed.db") : QStringLiteral("plain.db"));
        qbserver::ServerDatabase db;
        QString error;
        const bool fresh = !QFile::exists(file);
        QVERIFY2(db.Open(file, &error) && side.EnsureSchema(db, &error), qPrintable(error));
        if (fresh) {
            fill(db);
            if (analyzed)
                QVERIFY(db.Execute(QStringLiteral("ANALYZE"), nullptr, &error));
        }
        QCOMPARE(planOf(db.Handle(), sql.toUtf8().constData()), plan);
    }

    // A file of the schema version before the door's index, with rows, comes up to date on
    // start: the door's index replaces the old card index and every row stays as it was.
    void upgradeKeepsEveryRow() {
        const QString file = dir.filePath(QStringLiteral("upgrade.db"));
        QString error;
        {
            qbserver::ServerDatabase db;
            QVERIFY2(db.Open(file, &error) && side.EnsureSchema(db, &error), qPrintable(error));
            fill(db);
            QVERIFY(db.ExecuteBatch(
                {QStringLiteral("DROP INDEX IX_CHRY_Meeting_Card_State"),
                 QStringLiteral("CREATE INDEX IX_CHRY_Meeting_Card ON CHRY(MeetingId, CardId)"),
                 // Every row names an attendee: a later step removes those that name none.
                 QStringLiteral("INSERT INTO Employee (CardId, Name) SELECT DISTINCT CardId, "
                                "'x' FROM CHRY"),
                 // The version before the door's index.
                 QStringLiteral("PRAGMA user_version = 3")},
                &error));
        }
        auto snapshot = [&](qbserver::ServerDatabase& db) {
            TClientDataSet ds;
            db.ReadDataset(
                QStringLiteral("select group_concat(ID||CardId||MeetingId||ISCH||IsQd, ',') from "
                               "(select * from CHRY order by ID)"),
                &ds, &error);
            return ds.Fields(0)->AsString();
        };
        qbserver::ServerDatabase db;
        QVERIFY(db.Open(file, &error));
        const QString before = snapshot(db);
        QVERIFY2(side.EnsureSchema(db, &error), qPrintable(error));
        QCOMPARE(snapshot(db), before);
        TClientDataSet v;
        QVERIFY(db.ReadDataset(QStringLiteral("PRAGMA user_version"), &v, &error));
        QCOMPARE(v.Fields(0)->AsInteger(), side.SchemaVersion());
        QCOMPARE(planOf(db.Handle(), kRepeat),
                 QStringLiteral("SEARCH CHRY USING COVERING INDEX IX_CHRY_Meeting_Card_State "
                                "(MeetingId=? AND CardId=? AND "
                                "ISCH=? AND IsQd=?)"));
        QVERIFY(!planOf(db.Handle(), kMembership).contains(QLatin1String("IX_CHRY_Meeting_Card ")));
    }

    // Many desks write at once: a check-in waits while another session holds the write lock,
    // and goes through as soon as it is free.
    void aWriteWaitsForAnotherWriter() {
        const QString file = dir.filePath(QStringLiteral("writers.db"));
        QString error;
        qbserver::ServerDatabase holder, desk;
        QVERIFY2(holder.Open(file, &error) && side.EnsureSchema(holder, &error), qPrintable(error));
        QVERIFY(holder.Execute(QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd) "
                                              "values('B000042',2,1,0)"),
                               nullptr, &error));
        QVERIFY(desk.Open(file, &error));
        QVERIFY(holder.Begin(&error));
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QString ignored;
            holder.Commit(&ignored);
        });
        QElapsedTimer waited;
        waited.start();
        qint64 rows = 0;
        const bool signedIn =
            desk.Execute(qbsql::Rewrite(QString::fromLatin1(kSign)), &rows, &error);
        const qint64 ms = waited.elapsed();
        release.join();
        QVERIFY2(signedIn, qPrintable(error));
        QCOMPARE(rows, 1);
        QVERIFY2(ms >= 250, qPrintable(QString::number(ms)));
    }
};

QTEST_GUILESS_MAIN(TestCheckinPlans)
#include "test_checkin_plans.moc"
