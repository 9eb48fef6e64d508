// The attendee list's page changes on a register of 10,000 and of 100,000 attendees: the first
// page after an attendee was edited, the next page, a jump to the middle, the last page, and a
// name search with a new text each round (page 1). "qbnode" sends the list's PagingQuery call
// through a real qbnode on loopback, as the list does (parcel, result sets on the wire);
// "sqlite" runs the same page read straight on the database file in this process: the count
// and the page ordered as the server orders it, with LIMIT and OFFSET.
//
// Two cases: nothing changes between the page changes of a round (the server may reuse the
// count it made for the first), and a desk elsewhere checks one attendee in before each page
// change (the database has changed, so every page change counts anew).
//
//   build/bench/bench_roster_paging
//   ROLLCALL_BENCH_ROUNDS=100 build/bench/bench_roster_paging
//
// Prints p50 and p99 in milliseconds per page change and the machine's load average. It finds
// qbnode beside itself in the build (ROLLCALL_BIN_DIR names another folder).
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "QbnodeFixture.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"
#include "TUserConnection.h"

namespace {

const QString kList = QStringLiteral(
    "SELECT CardId,Name,Mobile,WeiXinId,Job,Company,Mailbox,Remark,DEPNAME,Employee.CreateTime "
    "FROM EMPLOYEE INNER JOIN DEPARTMENT ON EMPLOYEE.DEPID=DEPARTMENT.ID ");
const int kPageSize = 50;

bool fill(QbnodeFixture& s, int attendees) {
    return s.Exec(QStringLiteral(
               "insert into Department(ID,DepName,DepId) values (1,'嘉宾','01'),(2,'媒体','02'),"
               "(3,'员工','03'),(4,'贵宾','04'),(5,'来宾','05')")) &&
           s.Exec(QStringLiteral(
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                      "insert into "
                      "Employee(CardId,DepId,Name,Mobile,WeiXinId,Job,Company,Mailbox,Remark) "
                      "select printf('B%06d',i), 1+i%5, '学员'||i, printf('138%08d',i), 'wx'||i, "
                      "'工程师', "
                      "'澄屿科技有限公司', 'b'||i||'@example.com', '' from n")
                      .arg(attendees)) &&
           // A meeting of every attendee, for the check-ins elsewhere.
           s.Exec(QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values "
                                 "(1,'年会','2020-01-01 08:00:00','2999-01-01 00:00:00')")) &&
           s.Exec(QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd) select CardId,1,1,0 "
                                 "from Employee"));
}

// One check-in at a desk elsewhere, as the card desk stores it.
QString checkInElsewhere(int n) {
    return QStringLiteral(
               "update CHRY set IsQd=1,QdTime=convert(varchar(100),getdate(),120) "
               "where CardId='B%1' and MeetingId=1 and ISCH=1")
        .arg(n, 6, 10, QLatin1Char('0'));
}

struct Case {
    const char* name;
    bool checkInBefore;  // before each page change
};

struct Step {
    const char* name;
    std::function<QString(int round)> filter;
    std::function<int(int pages)> page;
};

// One page change as the list makes it; false when the call failed.
bool viaQbnode(TDBAccessor& dba, const QString& sql, int page, qint64* total) {
    TQBParcel parcel;
    parcel.PutStringGoods(QStringLiteral("@sqlstr"), sql, 1);
    parcel.PutIntegerGoods(QStringLiteral("@currentpage"), page, 1);
    parcel.PutIntegerGoods(QStringLiteral("@pagesize"), kPageSize, 1);
    parcel.PutIntegerGoods(QStringLiteral("@allrecords"), 0, 3);
    if (!dba.ReadStoredProcDataset(QStringLiteral("PagingQuery"), &parcel))
        return false;
    *total = parcel.GetIntegerGoods(QStringLiteral("@allrecords"));
    TClientDataSet page1;
    return dba.GetStoredProcDataset(1, &page1) && page1.RecordCount() > 0;
}

// The same page straight on SQLite: the count, then the page in the server's order.
bool viaSqlite(sqlite3* db, const QString& sql, int page, qint64* total) {
    auto run = [&](const QString& text, const std::function<void(sqlite3_stmt*)>& bind,
                   const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        const QByteArray b = text.toUtf8();
        if (sqlite3_prepare_v2(db, b.constData(), int(b.size()), &st, nullptr) != SQLITE_OK)
            return false;
        bind(st);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    };
    int rows = 0;
    return run(
               QStringLiteral("SELECT count(*) FROM (") + sql + QStringLiteral(")"),
               [](sqlite3_stmt*) {},
               [&](sqlite3_stmt* st) { *total = sqlite3_column_int64(st, 0); }) &&
           run(
               QStringLiteral("SELECT * FROM (") + sql +
                   QStringLiteral(") ORDER BY 1 LIMIT ?1 OFFSET ?2"),
               [&](sqlite3_stmt* st) {
                   sqlite3_bind_int(st, 1, kPageSize);
                   sqlite3_bind_int64(st, 2, qint64(page - 1) * kPageSize);
               },
               [&](sqlite3_stmt* st) {
                   for (int c = 0; c < sqlite3_column_count(st); ++c) sqlite3_column_text(st, c);
                   ++rows;
               }) &&
           rows > 0;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = qEnvironmentVariableIntValue("ROLLCALL_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("ROLLCALL_BENCH_ROUNDS")
                           : 40;
    const Step steps[] = {
        {"first page after an edit", [](int) { return QString(); }, [](int) { return 1; }},
        {"next page", [](int) { return QString(); }, [](int) { return 2; }},
        {"jump to the middle", [](int) { return QString(); },
         [](int pages) { return (pages + 1) / 2; }},
        {"last page", [](int) { return QString(); }, [](int pages) { return pages; }},
        {"name search, new text",
         [](int round) {
             return QStringLiteral(" and Name like '%学员%1%' ").arg(round % 90 + 10);
         },
         [](int) { return 1; }},
    };
    const Case cases[] = {{"nothing changes", false}, {"a check-in elsewhere", true}};
    std::printf("%-8s %-22s %-26s %10s %10s %10s %10s\n", "size", "between page changes",
                "page change", "qbnode p50", "qbnode p99", "sqlite p50", "sqlite p99");
    for (const int attendees : {10000, 100000}) {
        QbnodeFixture server;
        if (!server.Start() || !fill(server, attendees)) {
            std::fprintf(stderr, "cannot start or fill qbnode: %s\n",
                         qPrintable(server.LastError()));
            return 1;
        }
        // The list's session, and another desk's.
        auto connection = server.NewConnection(), elsewhere = server.NewConnection();
        TDBAccessor dba, desk;
        for (auto [accessor, session] :
             {std::pair{&dba, connection.get()}, std::pair{&desk, elsewhere.get()}}) {
            accessor->SetConnection(session);
            accessor->SetTargetNodeId(server.NodeId());
            accessor->SetDatabaseId(QStringLiteral("kelt"));
        }
        int checkedIn = 0;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(server.DatabaseFile()).constData(), &db,
                            SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "cannot open the database file\n");
            return 1;
        }
        const int pages = (attendees + kPageSize - 1) / kPageSize;
        const size_t cells = std::size(cases) * std::size(steps);
        std::vector<std::vector<double>> viaServer(cells), viaFile(cells);
        for (int round = 0; round < rounds; ++round) {
            for (size_t c = 0; c < std::size(cases); ++c) {
                // An edit, as the attendee editor makes one, before the first step of each round.
                dba.ExecuteSql(
                    QStringLiteral("update Employee set Remark='%1' where CardId='B000001'")
                        .arg(round));
                for (size_t s = 0; s < std::size(steps); ++s) {
                    if (cases[c].checkInBefore &&
                        !desk.ExecuteSql(checkInElsewhere(++checkedIn % attendees + 1))) {
                        std::fprintf(stderr, "check-in failed: %s\n", qPrintable(desk.LastError()));
                        return 1;
                    }
                    const QString sql = kList + steps[s].filter(round);
                    const int page = steps[s].page(pages);
                    qint64 total = 0;
                    QElapsedTimer t;
                    t.start();
                    if (!viaQbnode(dba, sql, page, &total)) {
                        std::fprintf(stderr, "qbnode page failed: %s\n",
                                     qPrintable(dba.LastError()));
                        return 1;
                    }
                    viaServer[c * std::size(steps) + s].push_back(double(t.nsecsElapsed()) / 1e6);
                    t.restart();
                    if (!viaSqlite(db, sql, page, &total)) {
                        std::fprintf(stderr, "sqlite page failed: %s\n", sqlite3_errmsg(db));
                        return 1;
                    }
                    viaFile[c * std::size(steps) + s].push_back(double(t.nsecsElapsed()) / 1e6);
                }
            }
        }
        sqlite3_close(db);
        for (size_t c = 0; c < std::size(cases); ++c)
            for (size_t s = 0; s < std::size(steps); ++s) {
                const size_t i = c * std::size(steps) + s;
                std::printf("%-8d %-22s %-26s %10.2f %10.2f %10.2f %10.2f\n", attendees,
                            cases[c].name, steps[s].name, percentile(viaServer[i], 0.5),
                            percentile(viaServer[i], 0.99), percentile(viaFile[i], 0.5),
                            percentile(viaFile[i], 0.99));
            }
    }
    std::printf("load average: %s, %d rounds\n", qPrintable(loadAverage()), rounds);
    return 0;
}
