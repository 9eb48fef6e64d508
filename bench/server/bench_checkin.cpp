// One card check-in as the check-in desk sends it: membership, repeat, the update, the list
// read and the two counts, for a meeting of 1,000 and one of 10,000 attendees, from 1 and from
// 8 concurrent connections. "qbnode" runs them through a real qbnode on loopback (handshake,
// sealed frames, datasets on the wire); "sqlite" runs the same statements in this process
// through the server's own database layer (dialect rewrite and datasets, no network), the floor.
//
//   build/bench/bench_server_checkin [--benchmark_filter=...]
//   ROLLCALL_BENCH_CHECKINS=400 build/bench/bench_server_checkin   (check-ins per thread)
//
// Every statement runs on every check-in, also when the repeat test finds the attendee already
// checked in, so each iteration costs the same. After the Google Benchmark table a summary gives
// p50 and p99 per check-in over all threads, and check-ins per second.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QbnodeFixture.h"
#include "ServerDatabase.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TUserConnection.h"

namespace {

// The id is the Meeting.ID row that fill inserts; attendees is how many invited cards (B00001
// upward) a run cycles through.
struct Meeting {
    int id;
    int attendees;
};
const Meeting kMeetings[] = {{1, 1000}, {2, 10000}};

// Set by main only after the server started and was filled; the benchmark functions reach the
// server through it, and it is cleared before the server goes out of scope.
QbnodeFixture* g_server = nullptr;

// Quotes a value as an SQL string literal and doubles each single quote inside it, so O'Neil
// becomes 'O''Neil'.
QString lit(const QString& v) { return QLatin1Char('\'') + QString(v).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\''); }
// Pads to five digits to match printf('B%05d',i) in fill: 42 gives B00042.
QString cardOf(int i) { return QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0')); }

// The six texts of one check-in of the given number.
QStringList statements(const QString& card, int meeting) {
    // The list order matters: run times each statement by its index, and index 2, the update, is
    // the only one sent as a write.
    const QString m = QString::number(meeting), c = lit(card);
    return {QStringLiteral("select ID from CHRY where CardId=%1 and MeetingId=%2").arg(c, m),
            QStringLiteral("select ID from CHRY where CardId=%1 and MeetingId=%2 and IsQd=1 and ISCH=1").arg(c, m),
            QStringLiteral("update CHRY set IsQd=1,QdTime=convert(varchar(100),getdate(),120) where CardId=%1 and MeetingId=%2 and ISCH=1")
                .arg(c, m),
            QStringLiteral("SELECT CHRY.CardId,Job,Company,Name,DEPNAME,Mobile,QdTime,IsQd  FROM (CHRY INNER JOIN EMPLOYEE ON "
                           "CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=%1 and isch=1   ) INNER JOIN DEPARTMENT ON "
                           "Employee.DEPID=DEPARTMENT.ID order by QdTime desc")
                .arg(m),
            QStringLiteral("select count(*) as num from CHRY where MeetingId=%1 and IsCH=1 ").arg(m),
            QStringLiteral("select count(*) as num from CHRY where MeetingId=%1 and Isqd=1 and IsCH=1").arg(m)};
}

// Eleven thousand attendees in five categories; meeting 1 invites the first 1,000, meeting 2 the
// first 10,000, and an ended meeting 3 holds 10,000 checked-in rows the statements must skip.
bool fill(QbnodeFixture& s) {
    // A recursive CTE yielding 1 to %1, put in front of each bulk insert to number the rows.
    const QString seq = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) ");
    return s.Exec(QStringLiteral("insert into Department(ID,DepName,DepId) values (1,'嘉宾','01'),(2,'媒体','02'),(3,'员工','03'),"
                                 "(4,'贵宾','04'),(5,'来宾','05')")) &&
           s.Exec(seq.arg(11000) + QStringLiteral(
                                       "insert into Employee(CardId,DepId,Name,Mobile,Job,Company) select printf('B%05d',i), 1+i%5, "
                                       "'参会者'||i, printf('138%08d',i), '工程师', '澄屿科技有限公司' from n")) &&
           s.Exec(QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values (1,'千人会','2020-01-01 08:00:00','2999-01-01 00:00:00'),"
                                 "(2,'万人会','2020-01-01 08:00:00','2999-01-01 00:00:00'),(3,'旧会','2015-01-01 08:00:00','2015-01-01 18:00:00')")) &&
           s.Exec(seq.arg(1000) + QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd) select printf('B%05d',i),1,1,0 from n")) &&
           s.Exec(seq.arg(10000) + QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd) select printf('B%05d',i),2,1,0 from n")) &&
           s.Exec(seq.arg(10000) + QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) select printf('B%05d',i),3,1,1,"
                                                  "'2015-01-01 09:00:00' from n"));
}

// A positive ROLLCALL_BENCH_CHECKINS wins; otherwise 40 check-ins per thread for the 10,000
// meeting and 200 for the 1,000 meeting.
int checkinsPerThread(int attendees) {
    const int env = qEnvironmentVariableIntValue("ROLLCALL_BENCH_CHECKINS");
    if (env > 0) return env;
    return attendees >= 10000 ? 40 : 200;
}

// Latencies of every check-in of one benchmark run, pooled over its threads.
struct Pool {
    // Guards every map below, because up to eight threads of one run merge their results at the
    // end of run.
    std::mutex mu;
    // Keyed by benchmark name plus "/threads:N"; each value is the pooled total latency of every
    // check-in.
    std::map<std::string, std::vector<double>> ms;
    // The longest wall time of any thread in the run, so the summary's rate divides by the slowest
    // thread.
    std::map<std::string, double> wallSeconds;
    std::map<std::string, std::array<double, 6>> perStatementMs;  // summed over all check-ins
    // Keys in the order they first appear, so the summary prints in the order the runs happened.
    std::vector<std::string> order;
} g_pool;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank with rounding: 200 values at p 0.99 give 0.99*199+0.5 = 197.51, so index 197;
    // the min keeps p 1.0 inside the vector.
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

using Clock = std::chrono::steady_clock;

// Check-ins through a runner that sends one statement (its index and text); false on failure.
template <typename Runner>
void run(benchmark::State& state, const std::string& name, int meeting, int attendees, Runner&& runner) {
    std::vector<double> lat;
    lat.reserve(size_t(state.max_iterations));
    // Threads start at spread-out cards so they rarely touch the same row: 1,000 attendees on 8
    // threads gives a stride of 125, and thread 3 begins at card B00376.
    const int stride = attendees / std::max(1, state.threads());
    std::array<double, 6> each{};
    int k = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        // Card number is (thread*stride + k) mod attendees, plus one, so it wraps back to B00001
        // after the last attendee.
        const QString card = cardOf(1 + (state.thread_index() * stride + k++) % attendees);
        const QStringList texts = statements(card, meeting);
        const auto t0 = Clock::now();
        auto t = t0;
        bool ok = true;
        // Stops at the first failing statement; the statements after it are neither run nor timed.
        for (int i = 0; i < 6 && ok; ++i) {
            ok = runner(i, texts[i]);
            const auto t1 = Clock::now();
            // Each statement's time is added to its own slot, including a statement that failed.
            each[size_t(i)] += std::chrono::duration<double, std::milli>(t1 - t).count();
            t = t1;
        }
        // The failing check-in is not pushed into lat, so the percentiles hold only complete
        // check-ins.
        if (!ok) {
            state.SkipWithError("a statement failed");
            break;
        }
        // t0 is taken after the card and texts are built, so the latency is the six statements
        // alone.
        lat.push_back(std::chrono::duration<double, std::milli>(t - t0).count());
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // kAvgThreads makes the table show each thread's percentile averaged over threads; the pooled
    // summary in main ranks all check-ins together instead.
    state.counters["p50_ms"] = benchmark::Counter(percentile(lat, 0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_ms"] = benchmark::Counter(percentile(lat, 0.99), benchmark::Counter::kAvgThreads);
    state.counters["checkins/s"] = benchmark::Counter(double(lat.size()), benchmark::Counter::kIsRate);
    const std::string key = name + "/threads:" + std::to_string(state.threads());
    std::lock_guard<std::mutex> g(g_pool.mu);
    if (!g_pool.ms.count(key)) g_pool.order.push_back(key);
    auto& all = g_pool.ms[key];
    all.insert(all.end(), lat.begin(), lat.end());
    // Threads run concurrently, so the run's wall time is the longest single thread, not their
    // sum.
    g_pool.wallSeconds[key] = std::max(g_pool.wallSeconds[key], wall);
    auto& sums = g_pool.perStatementMs[key];
    for (size_t i = 0; i < 6; ++i) sums[i] += each[i];
}

// Only meetings 1 and 2 are reset; meeting 3 keeps its checked-in rows, which the statements must
// skip.
void resetCheckins() { g_server->Exec(QStringLiteral("update CHRY set IsQd=0,QdTime=NULL where MeetingId in (1,2)")); }

void viaQbnode(benchmark::State& state, std::string name, int meeting, int attendees) {
    // Only thread 0 resets, so an 8-thread run does not clear the table eight times.
    if (state.thread_index() == 0) resetCheckins();
    auto conn = g_server->NewConnection();
    TDBAccessor dba;
    dba.SetConnection(conn.get());
    dba.SetTargetNodeId(conn->UserNodeId);
    dba.SetDatabaseId(QStringLiteral("kelt"));
    dba.TaskTimeout = 60;
    if (!conn->Connected()) {
        state.SkipWithError("cannot connect to qbnode");
        // The state loop is still entered; after SkipWithError it ends without iterations.
        for (auto _ : state) {}
        return;
    }
    TClientDataSet ds;
    // The update goes through ExecuteSql; the five reads share one dataset, overwritten on each
    // read.
    run(state, name, meeting, attendees,
        [&](int i, const QString& sql) { return i == 2 ? dba.ExecuteSql(sql) : dba.ReadDataset(sql, &ds); });
}

void inProcess(benchmark::State& state, std::string name, int meeting, int attendees) {
    if (state.thread_index() == 0) resetCheckins();
    // Each thread opens its own database handle on the same file the running qbnode uses.
    qbserver::ServerDatabase db;
    QString error;
    if (!db.Open(g_server->DatabaseFile(), &error)) {
        state.SkipWithError("cannot open the database");
        for (auto _ : state) {}
        return;
    }
    TClientDataSet ds;
    run(state, name, meeting, attendees, [&](int i, const QString& sql) {
        qint64 rows = 0;
        // rows and error are overwritten on every call; only the returned success matters here.
        return i == 2 ? db.Execute(sql, &rows, &error) : db.ReadDataset(sql, &ds, &error);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An existing ROLLCALL_BIN_DIR in the environment wins over the one the build compiled in.
    if (qEnvironmentVariableIsEmpty("ROLLCALL_BIN_DIR")) qputenv("ROLLCALL_BIN_DIR", ROLLCALL_BIN_DIR);
    // Runs before registration and consumes the --benchmark_ flags from argc and argv.
    benchmark::Initialize(&argc, argv);
    QbnodeFixture server;
    if (!server.Start() || !fill(server)) {
        std::fprintf(stderr, "bench: cannot start qbnode or fill the database: %s\n", qPrintable(server.LastError()));
        return 1;
    }
    g_server = &server;
    for (const Meeting& m : kMeetings) {
        const int n = checkinsPerThread(m.attendees);
        for (const char* backend : {"qbnode", "sqlite"}) {
            const std::string name = std::string("checkin/") + backend + "/attendees:" + std::to_string(m.attendees);
            // Both functions share one signature, so a single function pointer can hold either.
            auto fn = std::string(backend) == "qbnode" ? viaQbnode : inProcess;
            // Each registration gives two runs, one thread and eight threads, each thread doing
            // exactly n check-ins, with wall-clock time reported.
            benchmark::RegisterBenchmark(name.c_str(), fn, name, m.id, m.attendees)
                ->Threads(1)
                ->Threads(8)
                ->Iterations(n)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-44s %8s %10s %10s %12s\n", "check-in (6 statements)", "count", "p50 ms", "p99 ms", "check-ins/s");
    for (const std::string& key : g_pool.order) {
        const auto& v = g_pool.ms[key];
        const double wall = g_pool.wallSeconds[key];
        std::printf("%-44s %8zu %10.2f %10.2f %12.1f\n", key.c_str(), v.size(), percentile(v, 0.50), percentile(v, 0.99),
                    wall > 0 ? double(v.size()) / wall : 0.0);
    }
    std::printf("\nmean ms per statement: membership, repeat, update, list, count, count checked in\n");
    for (const std::string& key : g_pool.order) {
        // The max with 1 keeps a run skipped before any check-in from dividing by zero.
        const double n = double(std::max<size_t>(1, g_pool.ms[key].size()));
        const auto& e = g_pool.perStatementMs[key];
        std::printf("%-44s %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f\n", key.c_str(), e[0] / n, e[1] / n, e[2] / n, e[3] / n, e[4] / n,
                    e[5] / n);
    }
    // Cleared before server is destroyed at the end of main, so the global never points at a dead
    // fixture.
    g_server = nullptr;
    return 0;
}
