// The check-in desk's statements find their rows through the indexes meant for them, with or
// without the planner's statistics, an older database file gets those indexes on start without
// losing a row, and a check-in waits for another session's write instead of failing.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "CheckinChangeLog.h"
#include "CheckinForm.h"
#include "CheckinText.h"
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

// The card desk's list read of meeting 2 with a filter, as the desk sends it.
QString listSql(const QString& filter) {
    return QStringLiteral(
               "SELECT CHRY.CardId,Job,Company,Name,DEPNAME,Mobile,QdTime,IsQd,CHRY.ID as "
               "ChryId,EMPLOYEE.ID as EmployeeId FROM (CHRY INNER JOIN EMPLOYEE ON "
               "CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=2 and isch=1 ") +
           filter +
           QStringLiteral(
               " ) INNER JOIN DEPARTMENT ON Employee.DEPID=DEPARTMENT.ID order by QdTime "
               "desc,CHRY.ID,EMPLOYEE.ID");
}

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

// The plan of a desk's read, after a check-in, of `keys` changed rows spread over the big
// meeting's 10,000, in a filter of the "显示内容" group.
QString changedRowsPlan(sqlite3* db, int filter, int keys) {
    QList<qint64> ids;
    for (int k = 0; k < keys; ++k) ids << 1 + qint64(k) * 10000 / keys;
    return planOf(
        db,
        listSql(Checkin::ListFilter(filter) + Checkin::OnlyRowsFilter(ids)).toUtf8().constData());
}

// Whether a plan visits CHRY once, looking each key up (by the key itself, or by an index
// that ends in it), never walking a meeting's rows.
bool looksUpByKey(const QString& plan) {
    QStringList chry;
    for (const QString& step : plan.split(QStringLiteral("; ")))
        if (step.contains(QLatin1String(" CHRY ")))
            chry << step;
    return chry.size() == 1 && chry.first().startsWith(QLatin1String("SEARCH CHRY USING ")) &&
           chry.first().endsWith(QLatin1String("rowid=?)"));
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

    // The database of the desk statements' plans, filled on first use; `analyzed`: with the
    // planner's statistics.
    void open(qbserver::ServerDatabase& db, bool analyzed) {
        const QString file =
            dir.filePath(analyzed ? QStringLiteral("analyzed.db") : QStringLiteral("plain.db"));
        QString error;
        const bool fresh = !QFile::exists(file);
        QVERIFY2(db.Open(file, &error) && side.EnsureSchema(db, &error), qPrintable(error));
        if (fresh) {
            fill(db);
            if (analyzed)
                QVERIFY(db.Execute(QStringLiteral("ANALYZE"), nullptr, &error));
        }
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
        qbserver::ServerDatabase db;
        open(db, analyzed);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(planOf(db.Handle(), sql.toUtf8().constData()), plan);
    }

    // After a check-in a desk reads the rows that changed by their keys, in every filter. The
    // meeting's rows are looked up key by key, whether a few or two thousand changed: the read
    // costs what changed, not what the meeting holds.
    void changedRowsAreLookedUpByKey_data() {
        QTest::addColumn<bool>("analyzed");
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("keys");
        for (bool analyzed : {false, true})
            for (int filter : {0, 1, 2})
                // Up to the most that a desk merges into a list of 10,000.
                for (int keys : {2, 12, 250, Checkin::TCheckinForm::MostChangedRows(10000)})
                    QTest::addRow("%s, filter %d, %d keys", analyzed ? "analyzed" : "no statistics",
                                  filter, keys)
                        << analyzed << filter << keys;
    }
    void changedRowsAreLookedUpByKey() {
        QFETCH(bool, analyzed);
        QFETCH(int, filter);
        QFETCH(int, keys);
        qbserver::ServerDatabase db;
        open(db, analyzed);
        if (QTest::currentTestFailed())
            return;
        const QString plan = changedRowsPlan(db.Handle(), filter, keys);
        QVERIFY2(looksUpByKey(plan), qPrintable(plan));
    }

    // A file of the schema version before the door's index, with rows, comes up to date on
    // start: the door's index replaces the old card index, the changed rows are looked up by
    // key, and every row stays as it was.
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
        const QString changed = changedRowsPlan(db.Handle(), 0, 250);
        QVERIFY2(looksUpByKey(changed), qPrintable(changed));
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
