// The server's PagingQuery as the attendee list calls it, against a real qbnode: pages in the
// order of the first column, the same whether the count was known or not; the count of a query
// text kept only until something is written, by another session, by this one, inside its own
// transaction or by a change of columns.
#include <QtTest>

#include "QbnodeFixture.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"
#include "TUserConnection.h"

namespace {

const QString kList = QStringLiteral(
    "SELECT CardId,Name,Mobile,WeiXinId,Job,Company,Mailbox,Remark,DEPNAME,Employee.CreateTime "
    "FROM EMPLOYEE INNER JOIN DEPARTMENT ON EMPLOYEE.DEPID=DEPARTMENT.ID ");

}  // namespace

class TestRosterPaging : public QObject {
    Q_OBJECT

    QbnodeFixture server;
    std::unique_ptr<TUserConnection> connection;
    TDBAccessor dba;

    // One page: its attendee numbers and the total; false when the call failed.
    bool page(const QString& sql, qint64 n, QStringList* cards, qint64* total, int size = 50) {
        TQBParcel p;
        p.PutStringGoods(QStringLiteral("@sqlstr"), sql);
        p.PutIntegerGoods(QStringLiteral("@currentpage"), n);
        p.PutIntegerGoods(QStringLiteral("@pagesize"), size);
        p.PutIntegerGoods(QStringLiteral("@allrecords"), 0, 3);
        if (!dba.ReadStoredProcDataset(QStringLiteral("PagingQuery"), &p))
            return false;
        TClientDataSet ds;
        if (!dba.GetStoredProcDataset(1, &ds))
            return false;
        *total = p.GetIntegerGoods(QStringLiteral("@allrecords"));
        cards->clear();
        for (ds.First(); !ds.Eof(); ds.Next())
            cards->append(ds.FieldByName(QStringLiteral("CardId"))->AsString());
        return true;
    }
    qint64 totalOf(const QString& sql) {
        QStringList cards;
        qint64 total = -1;
        return page(sql, 1, &cards, &total) ? total : -1;
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        connection = server.NewConnection();
        QVERIFY(connection && connection->Connected());
        dba.SetConnection(connection.get());
        dba.SetTargetNodeId(server.NodeId());
        dba.SetDatabaseId(QStringLiteral("kelt"));
    }

    void init() {
        for (const char* t : {"Department", "Employee"})
            QVERIFY(server.Exec(QStringLiteral("DELETE FROM ") + t));
        QVERIFY(server.Exec("INSERT INTO Department (ID, DepName) VALUES (1, '甲'), (2, '乙')"));
        // Numbers out of insertion order, some of them shared, letter case mixed.
        QVERIFY(server.Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1111) "
            "INSERT INTO Employee (CardId, DepId, Name) SELECT CASE WHEN i % 9 = 0 THEN 'dup' "
            "WHEN i % 9 = 1 THEN 'DUP' ELSE printf('K%04d', (i * 7919) % 10007) END, 1 + i % 2, "
            "'n' || i FROM n"));
    }

    void pagesInTheOrderOfTheFirstColumn() {
        QStringList all, cards;
        qint64 total = 0;
        for (int n = 1; n <= 23; ++n) {
            QVERIFY2(page(kList, n, &cards, &total), qPrintable(dba.LastError()));
            QCOMPARE(total, 1111);
            QCOMPARE(cards.size(), n < 23 ? 50 : 11);
            all += cards;
        }
        QStringList stored;
        for (const QVariantList& r : server.Query("SELECT CardId FROM Employee"))
            stored << r.at(0).toString();
        QCOMPARE(all.size(), stored.size());
        QStringList sorted = all;
        std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(all, sorted);
        std::sort(all.begin(), all.end());
        std::sort(stored.begin(), stored.end());
        QCOMPARE(all, stored);
        // Past the last page: no rows, the full count.
        QVERIFY(page(kList, 24, &cards, &total));
        QCOMPARE(cards, QStringList());
        QCOMPARE(total, 1111);
    }

    void knownAndUnknownCountGiveTheSamePage() {
        // A new text is counted and read in one pass; the same text again skips to the page.
        // Rows with equal numbers (the 247 "dup" rows) come in the same order both ways.
        const QString sql = kList + QStringLiteral(" and Name like 'n%' ");
        for (const int n : {3, 5, 2}) {
            QStringList first, second;
            qint64 t1 = 0, t2 = 0;
            QVERIFY(server.Exec("UPDATE Employee SET Remark = Remark"));  // forget the count
            QVERIFY(page(sql, n, &first, &t1));
            QVERIFY(page(sql, n, &second, &t2));
            QCOMPARE(t1, t2);
            QCOMPARE(second, first);
        }
    }

    void aWriteForgetsTheCount() {
        QCOMPARE(totalOf(kList), 1111);
        // Another session's commit.
        QVERIFY(server.Exec("INSERT INTO Employee (CardId, DepId) VALUES ('new1', 1)"));
        QCOMPARE(totalOf(kList), 1112);
        // This session's own statement.
        QVERIFY(dba.ExecuteSql(QStringLiteral("delete from Employee where CardId='new1'")));
        QCOMPARE(totalOf(kList), 1111);
        // Inside this session's transaction, and after its rollback.
        QVERIFY(dba.BeginTrans());
        QVERIFY(dba.ExecuteSql(QStringLiteral("delete from Employee where DepId=2")));
        QCOMPARE(totalOf(kList), 555);
        QVERIFY(dba.RollbackTrans());
        QCOMPARE(totalOf(kList), 1111);
        // A column named like a joined one makes the same text fail instead of answering the
        // kept count; dropping it makes it work again.
        QVERIFY(dba.ExecuteSql(QStringLiteral("ALTER TABLE Employee ADD DepName Varchar(50)")));
        QStringList cards;
        qint64 total = 0;
        QVERIFY(!page(kList, 2, &cards, &total));
        QVERIFY(dba.ExecuteSql(QStringLiteral("ALTER TABLE Employee DROP COLUMN DepName")));
        QCOMPARE(totalOf(kList), 1111);
    }

    void pageNumbersThatDoNotFit() {
        QStringList cards;
        qint64 total = 0;
        QVERIFY(!page(kList, std::numeric_limits<qint64>::max(), &cards, &total));
        QVERIFY(page(kList, 1, &cards, &total));
        QCOMPARE(cards.size(), 50);
    }
};

QTEST_MAIN(TestRosterPaging)
#include "test_roster_paging.moc"
