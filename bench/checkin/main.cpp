// The check-in at the door, measured side by side against its true floor, for meetings of
// 1,000, 10,000 (and, on request, 100,000) attendees of whom 0, 50 or 95 percent are already
// checked in:
//   floor    the desk's statements on SQLite's C API, prepared once, in a fresh process
//   qbnode   the same statements through qbnode on loopback, one session
//   desk     Enter in the card box until the desk has drawn "签到成功！" with counts and list
//   8 flat   8 desks (8 processes) checking in as fast as they can
//   8 paced  8 desks with about 2 s between cards (1 to 3 s, at random)
//   server   8 sessions sending the desk's statements flat out: what the server sustains
// Each line gives p50, p99 and the maximum in milliseconds and the ratio of p50 and p99 to the
// floor's. A second table runs one desk through a long row of check-ins (1,000) in each list
// style, so that any cost that comes back now and then shows in the maximum, and gives the
// desk's resident memory after the first and after the last check-in. Every measured check-in
// is undone afterwards (not timed), so a meeting keeps its share of checked-in rows.
// A third table takes a desk that another desk left behind (N check-ins elsewhere, N from
// --catchup) and times its first check-in beside a whole read of its list in the same run;
// a fourth gives the desk's memory while another desk checks in --churn attendees spread over
// the meeting, --churn-round at a time, this desk checking one in after each round. Both run
// on each size's meeting of the lowest fill.
//
//   build/bench/bench_checkin [--sizes 1000,10000,100000] [--fills 0,50,95] [--samples 100]
//       [--desk-samples 25] [--paced-samples 6] [--pace-ms 2000] [--desks 8] [--style 2]
//       [--styles 0,1,2,3] [--checkins 1000]
//       [--catchup 500,5000] [--catchup-repeats 3] [--churn 20000] [--churn-round 250]
//       [--only floor,qbnode,desk,flat,paced,server,styles,catchup,churn]
//
// Not a test: run it by hand on a quiet machine. Without arguments it takes a few minutes.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "BenchCommon.h"
#include "BenchModes.h"
#include "FormatSettings.h"
#include "QbnodeFixture.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TUserConnection.h"

using namespace bench;

namespace {

struct Options {
    QList<int> sizes{1000, 10000};
    QList<int> fills{0, 50, 95};
    int samples = 100;     // floor, qbnode and the single desk
    int deskSamples = 25;  // per desk of the 8 flat out
    int pacedSamples = 6;  // per desk of the 8 paced
    int paceMs = 2000;
    int desks = 8;
    int style = 2;                  // the desk's own default: large icons
    QList<int> styles{0, 1, 2, 3};  // report, list, large icons, small icons
    int checkins = 1000;            // per style, on one desk
    QList<int> catchup{500, 5000};  // check-ins elsewhere before the desk's own
    int catchupRepeats = 3;
    int churn = 20000;  // check-ins elsewhere while the desk's memory is watched
    int churnRound = 250;
    QSet<QString> only;
    bool wants(const char* part) const {
        return only.isEmpty() || only.contains(QLatin1String(part));
    }
};

QList<int> intList(const QString& s) {
    QList<int> out;
    for (const QString& p : s.split(u',', Qt::SkipEmptyParts)) out << p.toInt();
    return out;
}

Options parse(const QStringList& args) {
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString k = args[i], v = args[i + 1];
        if (k == QLatin1String("--sizes"))
            o.sizes = intList(v);
        else if (k == QLatin1String("--fills"))
            o.fills = intList(v);
        else if (k == QLatin1String("--samples"))
            o.samples = v.toInt();
        else if (k == QLatin1String("--desk-samples"))
            o.deskSamples = v.toInt();
        else if (k == QLatin1String("--paced-samples"))
            o.pacedSamples = v.toInt();
        else if (k == QLatin1String("--pace-ms"))
            o.paceMs = v.toInt();
        else if (k == QLatin1String("--desks"))
            o.desks = v.toInt();
        else if (k == QLatin1String("--style"))
            o.style = v.toInt();
        else if (k == QLatin1String("--styles"))
            o.styles = intList(v);
        else if (k == QLatin1String("--checkins"))
            o.checkins = v.toInt();
        else if (k == QLatin1String("--catchup"))
            o.catchup = intList(v);
        else if (k == QLatin1String("--catchup-repeats"))
            o.catchupRepeats = v.toInt();
        else if (k == QLatin1String("--churn"))
            o.churn = v.toInt();
        else if (k == QLatin1String("--churn-round"))
            o.churnRound = v.toInt();
        else if (k == QLatin1String("--only")) {
            const QStringList parts = v.split(u',');
            o.only = QSet<QString>(parts.begin(), parts.end());
        }
    }
    return o;
}

struct Cell {
    int attendees, fill, meeting;
};

struct Result {
    std::vector<double> ms;
    // The other numbers of each line: a desk's rule, database, list refill and repaint; the
    // floor's statements one by one.
    std::vector<std::vector<double>> parts;
    double seconds = 0;  // wall time of the whole run, for the rate
    bool ran = false;
    // A desk's resident KiB after its first and after its last check-in.
    double residentFirst = 0, residentLast = 0;
    double p50() const { return Percentile(ms, 0.5); }
    double p99() const { return Percentile(ms, 0.99); }
    double max() const { return Percentile(ms, 1.0); }
    double rate() const { return seconds > 0 ? double(ms.size()) / seconds : 0; }
};

bool seed(const QbnodeFixture& s, const Options& o, std::vector<Cell>* cells) {
    int largest = 0;
    for (int n : o.sizes) largest = std::max(largest, n);
    const QString seq =
        QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<%1) ");
    bool ok = s.Exec(QStringLiteral(
                  "insert into Department(ID,DepName,DepId) values (1,'嘉宾','01'),(2,'媒体','02'),"
                  "(3,'员工','03'),(4,'贵宾','04'),(5,'来宾','05')")) &&
              s.Exec(seq.arg(largest) +
                     QStringLiteral("insert into Employee(CardId,DepId,Name,Mobile,Job,Company) "
                                    "select printf('B%06d',i), "
                                    "1+i%5, '参会者'||i, printf('138%08d',i), '工程师', "
                                    "'澄屿科技有限公司'||(i%50) from k"));
    int meeting = 0;
    for (int n : o.sizes)
        for (int fill : o.fills) {
            ++meeting;
            cells->push_back({n, fill, meeting});
            ok = ok &&
                 s.Exec(QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values "
                                       "(%1,'%2人会 %3%','2020-01-01 08:00:00',"
                                       "'2999-01-01 00:00:00')")
                            .arg(meeting)
                            .arg(n)
                            .arg(fill)) &&
                 s.Exec(seq.arg(n) +
                        QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) select "
                                       "printf('B%06d',i),"
                                       "%1,1,(i%100<%2),case when i%100<%2 then "
                                       "datetime('2026-01-01 08:00:00','+'||i||' "
                                       "seconds') end from k")
                            .arg(meeting)
                            .arg(fill));
        }
    // An ended meeting whose rows every statement must skip.
    return ok &&
           s.Exec(QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values "
                                 "(%1,'旧会','2015-01-01 08:00:00',"
                                 "'2015-01-01 18:00:00')")
                      .arg(meeting + 1)) &&
           s.Exec(seq.arg(std::min(largest, 10000)) +
                  QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) select "
                                 "printf('B%06d',i),%1,1,1,"
                                 "'2015-01-01 09:00:00' from k")
                      .arg(meeting + 1));
}

// The cards one runner checks in: its own share of those not checked in, used in turn.
QStringList cardsFor(const Cell& c, int runner, int runners, int wanted) {
    const std::vector<int> free = NotCheckedIn(c.attendees, c.fill);
    QStringList out;
    for (size_t i = size_t(runner); i < free.size() && out.size() < wanted; i += size_t(runners))
        out << CardOf(free[i]);
    return out;
}

// Starts the children, lets them all begin at once, and pools the first number of each line.
Result runChildren(const QString& mode, const std::vector<QStringList>& argsPerChild,
                   const QStringList& env) {
    std::vector<std::unique_ptr<QProcess>> children;
    Result r;
    for (const QStringList& args : argsPerChild) {
        auto p = std::make_unique<QProcess>();
        p->setProgram(QCoreApplication::applicationFilePath());
        p->setArguments(QStringList{mode} + args);
        p->setEnvironment(QProcess::systemEnvironment() + env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start();
        children.push_back(std::move(p));
    }
    if (mode == QLatin1String("--desk")) {
        for (auto& p : children) {
            QByteArray line;
            while (!line.startsWith("ready") && p->state() != QProcess::NotRunning) {
                if (p->canReadLine() || p->waitForReadyRead(120000))
                    line = p->readLine();
            }
        }
        for (auto& p : children) p->write("go\n");
        for (auto& p : children) p->waitForBytesWritten(10000);
    }
    QElapsedTimer wall;
    wall.start();
    for (auto& p : children) {
        p->waitForFinished(-1);
        if (p->exitCode() != 0)
            std::fprintf(stderr, "bench: a %s child failed\n", qPrintable(mode));
        for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> numbers = line.split(' ');
            if (numbers.size() == 3 && numbers.first() == "rss") {
                r.residentFirst += numbers[1].toDouble();
                r.residentLast += numbers[2].toDouble();
                continue;
            }
            bool ok = false;
            const double v = numbers.first().toDouble(&ok);
            if (!ok)
                continue;
            r.ms.push_back(v);
            if (r.parts.size() < size_t(numbers.size() - 1))
                r.parts.resize(size_t(numbers.size() - 1));
            for (qsizetype i = 1; i < numbers.size(); ++i)
                r.parts[size_t(i - 1)].push_back(numbers[i].toDouble());
        }
    }
    r.seconds = wall.nsecsElapsed() / 1e9;
    r.ran = true;
    return r;
}

// The desk's statements through qbnode from sessions in this process, each on its own thread.
Result viaQbnode(const QbnodeFixture& server, const Cell& c, int sessions, int perSession) {
    std::vector<std::vector<double>> lat(static_cast<size_t>(sessions));
    std::atomic<bool> failed{false};
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (int s = 0; s < sessions; ++s)
        threads.emplace_back([&, s] {
            auto conn = server.NewConnection();
            TDBAccessor dba;
            dba.SetConnection(conn.get());
            dba.SetTargetNodeId(conn->UserNodeId);
            dba.SetDatabaseId(QStringLiteral("kelt"));
            dba.TaskTimeout = 60;
            TClientDataSet ds;
            const QStringList cards = cardsFor(c, s, sessions, perSession);
            // As a desk does: the entry before its whole read, then what changed since.
            qint64 seen = 0, previous = 0;
            if (dba.ReadDataset(ChangeLogTopStatement(), &ds) && !ds.IsEmpty())
                seen = ds.Fields(0)->AsLargeInt();
            ds.Close();
            for (int k = 0; k < perSession && !failed; ++k) {
                const QString& card = cards[k % cards.size()];
                QElapsedTimer t;
                t.start();
                qint64 row = 0;
                const auto texts = [&] {
                    const qint64 before = previous ? previous : row;
                    return DeskStatements(card, c.meeting, QString::number(seen),
                                          QStringLiteral("%1,%2").arg(row).arg(before));
                };
                QStringList statements = texts();
                for (qsizetype i = 0; i < statements.size(); ++i) {
                    const bool ok = i == kUpdateStatement ? dba.ExecuteSql(statements[i])
                                                          : dba.ReadDataset(statements[i], &ds);
                    // The later statements need the row the membership read answers.
                    if (ok && i == kMembershipStatement && !ds.IsEmpty()) {
                        ds.First();
                        row = ds.Fields(0)->AsLargeInt();
                        statements = texts();
                    }
                    if (ok && i == kChangesStatement && !ds.IsEmpty()) {
                        ds.Last();
                        seen = ds.Fields(0)->AsLargeInt();
                    }
                    ds.Close();
                    if (!ok)
                        failed = true;
                }
                previous = row;
                lat[size_t(s)].push_back(t.nsecsElapsed() / 1e6);
                if (!dba.ExecuteSql(UndoStatement(card, c.meeting)))
                    failed = true;
            }
        });
    for (auto& t : threads) t.join();
    Result r;
    r.seconds = wall.nsecsElapsed() / 1e9;
    for (auto& v : lat) r.ms.insert(r.ms.end(), v.begin(), v.end());
    r.ran = !failed;
    if (failed)
        std::fprintf(stderr, "bench: a statement through qbnode failed\n");
    return r;
}

QString partsText(const Result& r) {
    QStringList out;
    for (const std::vector<double>& part : r.parts)
        out << QString::number(Percentile(part, 0.5), 'f', 2);
    return out.isEmpty() ? QStringLiteral("-") : out.join(QStringLiteral(" / "));
}

QString cellText(const Result& r, const Result& floor, bool rate) {
    if (!r.ran || r.ms.empty())
        return QStringLiteral("-");
    QString s = QStringLiteral("%1 / %2 / %3")
                    .arg(r.p50(), 0, 'f', 2)
                    .arg(r.p99(), 0, 'f', 2)
                    .arg(r.max(), 0, 'f', 2);
    if (floor.ran && !floor.ms.empty() && &r != &floor)
        s += QStringLiteral(" (x%1 / x%2)")
                 .arg(r.p50() / floor.p50(), 0, 'f', 1)
                 .arg(r.p99() / floor.p99(), 0, 'f', 1);
    if (rate)
        s += QStringLiteral(", %1/s").arg(r.rate(), 0, 'f', 0);
    return s;
}

// One line of the table of list styles.
QString styleLine(const Cell& c, int style, const Result& desk, const Result& floor) {
    static const char* const names[] = {"report", "list", "large icons", "small icons"};
    const QString name =
        style >= 0 && style < 4 ? QLatin1String(names[style]) : QString::number(style);
    QString overFloor = QStringLiteral("-");
    if (desk.ran && floor.ran && !desk.ms.empty() && !floor.ms.empty() && desk.parts.size() >= 4)
        overFloor = QStringLiteral("x%1").arg(
            (desk.p50() - Percentile(desk.parts[3], 0.5)) / floor.p50(), 0, 'f', 2);
    QString memory = QStringLiteral("-");
    if (desk.residentFirst > 0)
        memory = QStringLiteral("%1 -> %2 (%3%)")
                     .arg(desk.residentFirst / 1024, 0, 'f', 1)
                     .arg(desk.residentLast / 1024, 0, 'f', 1)
                     .arg(100 * (desk.residentLast - desk.residentFirst) / desk.residentFirst, 0,
                          'f', 1);
    return QStringLiteral("| %1 | %2% | %3 | %4 | %5 | %6 | %7 | %8 |")
        .arg(c.attendees)
        .arg(c.fill)
        .arg(name, cellText(desk, desk, false), partsText(desk), cellText(floor, floor, false),
             overFloor, memory);
}

// Puts a meeting back as the seed left it.
bool restoreSeed(const QbnodeFixture& s, const Cell& c) {
    return s.Exec(QStringLiteral("update CHRY set IsQd=0,QdTime=NULL where MeetingId=%1 and IsQd=1 "
                                 "and cast(substr(CardId,2) as integer)%100>=%2")
                      .arg(c.meeting)
                      .arg(c.fill));
}

// Runs a child of a desk left behind and collects its lines of the given head.
std::vector<QList<double>> runLeftBehind(const QString& mode, const QStringList& args,
                                         const QStringList& env, const char* head) {
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments(QStringList{mode} + args);
    p.setEnvironment(QProcess::systemEnvironment() + env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        std::fprintf(stderr, "bench: a %s child failed\n", qPrintable(mode));
    std::vector<QList<double>> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.first() != head)
            continue;
        QList<double> numbers;
        for (qsizetype i = 1; i < words.size(); ++i) numbers << words[i].toDouble();
        out.push_back(numbers);
    }
    return out;
}

// The catch-up lines of one meeting: per N, p50 and maximum of the first check-in and of the
// whole read over the repeats.
QStringList catchupLines(const QbnodeFixture& server, const Cell& c, const Options& o,
                         const QStringList& env) {
    QStringList lines;
    const int free = int(NotCheckedIn(c.attendees, c.fill).size());
    for (int n : o.catchup) {
        if (n > free / 2)
            continue;
        const auto runs = runLeftBehind(
            QStringLiteral("--catchup"),
            {QString::number(c.meeting), QString::number(c.attendees), QString::number(c.fill),
             QString::number(o.style), QString::number(n), QString::number(o.catchupRepeats)},
            env, "catchup");
        restoreSeed(server, c);
        std::vector<double> first, whole, database, refill, trips;
        int same = 0, merged = 0;
        for (const QList<double>& r : runs) {
            if (r.size() < 7)
                continue;
            first.push_back(r[0]);
            whole.push_back(r[1]);
            same += r[2] > 0;
            merged += r[3] > 0;
            database.push_back(r[4]);
            refill.push_back(r[5]);
            trips.push_back(r[6]);
        }
        if (first.empty())
            continue;
        lines << QStringLiteral(
                     "| %1 | after %2 check-ins elsewhere | %3 (%4) | %5 (%6) | %7 | "
                     "%8 of %9 | %10 of %9 | %11 / %12, %13 |")
                     .arg(c.attendees)
                     .arg(n)
                     .arg(Percentile(first, 0.5), 0, 'f', 1)
                     .arg(Percentile(first, 1.0), 0, 'f', 1)
                     .arg(Percentile(whole, 0.5), 0, 'f', 1)
                     .arg(Percentile(whole, 1.0), 0, 'f', 1)
                     .arg(Percentile(first, 0.5) / Percentile(whole, 0.5), 0, 'f', 2)
                     .arg(same)
                     .arg(first.size())
                     .arg(merged)
                     .arg(Percentile(database, 0.5), 0, 'f', 1)
                     .arg(Percentile(refill, 0.5), 0, 'f', 1)
                     .arg(Percentile(trips, 0.5), 0, 'f', 0);
    }
    return lines;
}

QString churnLine(const QbnodeFixture& server, const Cell& c, const Options& o,
                  const QStringList& env) {
    const int free = int(NotCheckedIn(c.attendees, c.fill).size());
    const int round = std::max(1, o.churnRound);
    const int total = std::min(o.churn, free * 4 / 5);
    const auto runs = runLeftBehind(
        QStringLiteral("--churn"),
        {QString::number(c.meeting), QString::number(c.attendees), QString::number(c.fill),
         QString::number(o.style), QString::number(total), QString::number(round)},
        env, "churn");
    restoreSeed(server, c);
    if (runs.empty() || runs.front().size() < 6)
        return QStringLiteral("| %1 | - | - | - | - |").arg(c.attendees);
    const QList<double>& r = runs.front();
    return QStringLiteral("| %1 | %2, %3 at a time | %4 / %5 | %6 | %7 -> %8 (%9%) |")
        .arg(c.attendees)
        .arg(int(r[5]))
        .arg(round)
        .arg(r[2], 0, 'f', 1)
        .arg(r[3], 0, 'f', 1)
        .arg(int(r[4]))
        .arg(r[0] / 1024, 0, 'f', 1)
        .arg(r[1] / 1024, 0, 'f', 1)
        .arg(100 * (r[1] - r[0]) / r[0], 0, 'f', 1);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    if (raw.size() > 1 && raw[1] == QLatin1String("--floor")) {
        QCoreApplication app(argc, argv);
        return RunFloor(raw.mid(2));
    }
    if (raw.size() > 1 && raw[1] == QLatin1String("--desk")) {
        // The desk is hosted as the program hosts it.
        PinProcessTimeZone();
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return RunDesk(raw.mid(2));
    }
    if (raw.size() > 1 &&
        (raw[1] == QLatin1String("--catchup") || raw[1] == QLatin1String("--churn"))) {
        PinProcessTimeZone();
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return raw[1] == QLatin1String("--catchup") ? RunCatchup(raw.mid(2)) : RunChurn(raw.mid(2));
    }
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ROLLCALL_BIN_DIR"))
        qputenv("ROLLCALL_BIN_DIR", ROLLCALL_BIN_DIR);
    const Options o = parse(raw);
    QbnodeFixture server;
    std::vector<Cell> cells;
    if (!server.Start() || !seed(server, o, &cells)) {
        std::fprintf(stderr, "bench: cannot start qbnode or fill the database: %s\n",
                     qPrintable(server.LastError()));
        return 1;
    }
    ServerAddress address{server.Address(),  server.TransferKey(), server.UserId(),
                          server.Password(), server.Port(),        server.TaskPort(),
                          server.MsgPort()};
    QStringList env;
    PutAddress(address, &env);

    std::printf("check-in at the door: p50 / p99 / max ms (ratio to the floor's p50 / p99)\n\n");
    std::printf(
        "| attendees | fill | floor | qbnode | desk | %d desks flat out | %d desks, 2 s apart | "
        "server, %d sessions |\n",
        o.desks, o.desks, o.desks);
    std::printf("|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    QStringList breakdowns, styleLines, catchups, churns;
    QSet<int> leftBehind;  // the sizes whose meeting of the lowest fill ran them
    for (const Cell& c : cells) {
        const bool big = c.attendees >= 100000;
        const int samples = big ? std::max(20, o.samples / 4) : o.samples;
        Result floor, qbnode, desk, flat, paced, sessions;
        if (o.wants("floor"))
            floor = runChildren(QStringLiteral("--floor"),
                                {{server.DatabaseFile(), QString::number(c.meeting),
                                  QString::number(samples), cardsFor(c, 0, 1, samples).join(u',')}},
                                env);
        if (o.wants("qbnode"))
            qbnode = viaQbnode(server, c, 1, samples);
        auto desks = [&](int count, int perDesk, int pace) {
            std::vector<QStringList> args;
            for (int d = 0; d < count; ++d)
                args.push_back({QString::number(c.meeting), QString::number(perDesk),
                                QString::number(pace), QString::number(1000 + d),
                                QString::number(o.style),
                                cardsFor(c, d, count, perDesk).join(u',')});
            return runChildren(QStringLiteral("--desk"), args, env);
        };
        if (o.wants("desk"))
            desk = desks(1, samples, 0);
        if (o.wants("flat"))
            flat = desks(o.desks, big ? std::max(5, o.deskSamples / 4) : o.deskSamples, 0);
        if (o.wants("paced"))
            paced = desks(o.desks, o.pacedSamples, o.paceMs);
        if (o.wants("server"))
            sessions = viaQbnode(server, c, o.desks, big ? std::max(10, o.samples / 4) : o.samples);
        if (o.wants("styles"))
            for (int style : o.styles) {
                std::vector<QStringList> args{{QString::number(c.meeting),
                                               QString::number(o.checkins), QStringLiteral("0"),
                                               QStringLiteral("1000"), QString::number(style),
                                               cardsFor(c, 0, 1, o.checkins).join(u',')}};
                const Result one = runChildren(QStringLiteral("--desk"), args, env);
                styleLines << styleLine(c, style, one, floor);
                std::fflush(stdout);
            }
        int lowest = c.fill;
        for (int fill : o.fills) lowest = std::min(lowest, fill);
        if (c.fill == lowest && !leftBehind.contains(c.attendees)) {
            leftBehind.insert(c.attendees);
            if (o.wants("catchup"))
                catchups << catchupLines(server, c, o, env);
            if (o.wants("churn"))
                churns << churnLine(server, c, o, env);
        }
        std::printf(
            "| %d | %d%% | %s | %s | %s | %s | %s | %s |\n", c.attendees, c.fill,
            qPrintable(cellText(floor, floor, false)), qPrintable(cellText(qbnode, floor, false)),
            qPrintable(cellText(desk, floor, false)), qPrintable(cellText(flat, floor, true)),
            qPrintable(cellText(paced, floor, false)), qPrintable(cellText(sessions, floor, true)));
        breakdowns << QStringLiteral("| %1 | %2% | %3 | %4 |")
                          .arg(c.attendees)
                          .arg(c.fill)
                          .arg(partsText(floor), partsText(desk));
        std::fflush(stdout);
    }
    if (!styleLines.isEmpty())
        std::printf(
            "\none desk, %d check-ins in each list style: p50 / p99 / max ms; the desk's p50 "
            "less its repaint, over the floor's p50; the desk's resident memory after the first "
            "and after the last check-in\n\n| attendees | fill | style | desk | desk's parts "
            "(rule, database, list, repaint; p50) | floor | (desk - repaint) / floor | memory, "
            "MiB |\n|---|---|---|---|---|---|---|---|\n%s\n",
            o.checkins, qPrintable(styleLines.join(u'\n')));
    if (!catchups.isEmpty())
        std::printf(
            "\na desk left behind: another desk checks in N attendees spread over the meeting, "
            "then this desk checks one in; p50 (max) ms over the repeats, beside a whole read of "
            "its list in the same run\n\n| attendees | | first check-in | whole read | first / "
            "whole (p50) | same list as the whole read | changes merged | the check-in's database "
            "/ "
            "list ms, round trips (p50) |\n"
            "|---|---|---|---|---|---|---|---|\n%s\n",
            qPrintable(catchups.join(u'\n')));
    if (!churns.isEmpty())
        std::printf(
            "\nthe desk's memory while another desk checks in attendees spread over the "
            "meeting, this desk checking one in after each round\n\n| attendees | check-ins "
            "elsewhere | this desk's check-ins p50 / max ms | its whole reads | resident MiB "
            "after its first -> after its last |\n|---|---|---|---|---|\n%s\n",
            qPrintable(churns.join(u'\n')));
    std::printf(
        "\np50 ms of the parts: the floor's statements in the desk's order (membership, repeat, "
        "update, change log, changed rows, counts); the desk's rule until "
        "\"签到成功！\", database, list refill, repaint\n\n| attendees | fill | floor | desk |\n"
        "|---|---|---|---|\n%s\n",
        qPrintable(breakdowns.join(u'\n')));
    return 0;
}
