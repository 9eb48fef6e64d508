// "开始签到" on a large meeting: the card desk's whole list read, measured side by side with
// its true floor in the same run, on meetings of 10,000 and 100,000 attendees (half of them
// checked in):
//   floor   the desk's list statement, rewritten into SQLite's dialect and prepared once, on
//           SQLite's C API in this process: stepped to the end, every column of every row read
//   read    the same statement through qbnode on loopback into a client dataset
//   rows    read, then the desk's rows made from the dataset: what the desk holds after start
//   start   "开始签到" on the card desk itself (offscreen): counts, change log, list and view,
//           until the window has drawn it
// Each column gives p50 / p99 in milliseconds and the ratio of its p50 to the floor's p50; the
// goal for "rows" is at most 2x the floor.
//
//   build/bench/bench_desk_start [--sizes 10000,100000] [--samples 15] [--style 2]
//
// Not a test: run it by hand on a quiet machine (it prints the load average it ran under).
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

#include "BenchCommon.h"
#include "CheckinRows.h"
#include "CheckinText.h"
#include "FormatSettings.h"
#include "QbnodeFixture.h"
#include "SqlDialect.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "WorkFormUnit1.h"

namespace {

// The card desk, with its list statement in reach.
class Desk : public Swipe::TWorkForm {
public:
    using TWorkForm::ListOrder;
    using TWorkForm::ListSql;
};

// The card desk's row fields (its list layout).
const Checkin::TRowFields kDeskFields{QStringLiteral("Name"),
                                      {QStringLiteral("DepName"), QStringLiteral("Name"),
                                       QStringLiteral("Mobile"), QStringLiteral("Company")}};

struct Options {
    QList<int> sizes{10000, 100000};
    int samples = 15;
    int style = 2;  // the desk's own default: large icons
};

Options parse(const QStringList& args) {
    Options o;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sizes")) {
            o.sizes.clear();
            for (const QString& n : args[i + 1].split(u',', Qt::SkipEmptyParts))
                o.sizes << n.toInt();
        } else if (args[i] == QLatin1String("--samples")) {
            o.samples = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--style")) {
            o.style = args[i + 1].toInt();
        }
    }
    return o;
}

// One meeting per size, meeting n of size sizes[n-1]; every other attendee checked in.
bool seed(const QbnodeFixture& s, const QList<int>& sizes) {
    int largest = 0;
    for (int n : sizes) largest = std::max(largest, n);
    const QString upTo =
        QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<%1) ");
    bool ok = s.Exec(QStringLiteral("insert into Department(ID,DepName,DepId) values "
                                    "(1,'嘉宾','01'),(2,'媒体','02'),(3,'员工','03')")) &&
              s.Exec(upTo.arg(largest) +
                     QStringLiteral("insert into Employee(CardId,DepId,Name,Mobile,Job,Company) "
                                    "select printf('B%06d',i), 1+i%3, '参会者'||i, "
                                    "printf('139%08d',i), '工程师', '澄屿科技有限公司'||(i%50) "
                                    "from k"));
    for (qsizetype m = 0; m < sizes.size() && ok; ++m)
        ok = s.Exec(QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values "
                                   "(%1,'%2人会','2020-01-01 08:00:00','2999-01-01 00:00:00')")
                        .arg(m + 1)
                        .arg(sizes[m])) &&
             s.Exec(upTo.arg(sizes[m]) +
                    QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) select "
                                   "printf('B%06d',i),%1,1,i%2,case when i%2=1 then "
                                   "datetime('2026-01-01 08:00:00','+'||i||' seconds') end "
                                   "from k")
                        .arg(m + 1));
    return ok;
}

// The statement on SQLite's C API, prepared once; answers the rows it stepped over.
class Floor {
public:
    Floor(const QString& file, const QString& deskSql) {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK)
            return;
        qbsql::RegisterDialect(db_, nullptr);
        const QByteArray text = qbsql::Rewrite(deskSql).toUtf8();
        sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st_,
                           nullptr);
    }
    ~Floor() {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    int Run() {
        if (!st_)
            return -1;
        sqlite3_reset(st_);
        int rows = 0;
        while (sqlite3_step(st_) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(st_); ++c) {
                switch (sqlite3_column_type(st_, c)) {
                    case SQLITE_INTEGER:
                        sink_ += quint64(sqlite3_column_int64(st_, c));
                        break;
                    case SQLITE_TEXT:
                        sink_ += quint64(sqlite3_column_bytes(st_, c)) +
                                 quint64(*sqlite3_column_text(st_, c));
                        break;
                    default:
                        break;
                }
            }
        }
        return rows;
    }
    quint64 Sink() const { return sink_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
    quint64 sink_ = 0;
};

struct Column {
    std::vector<double> ms;
    double p50() const { return bench::Percentile(ms, 0.5); }
    double p99() const { return bench::Percentile(ms, 0.99); }
};

QString cell(const Column& c, const Column& floor) {
    QString s = QStringLiteral("%1 / %2").arg(c.p50(), 0, 'f', 1).arg(c.p99(), 0, 'f', 1);
    if (&c != &floor && floor.p50() > 0)
        s += QStringLiteral(" (x%1)").arg(c.p50() / floor.p50(), 0, 'f', 2);
    return s;
}

double timed(const std::function<bool()>& run, bool* ok) {
    QElapsedTimer t;
    t.start();
    *ok = run() && *ok;
    return double(t.nsecsElapsed()) / 1e6;
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

// The offscreen platform warns on every window it sizes.
void quietPlatform(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "desk: %s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
    PinProcessTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quietPlatform);
    const Options o = parse(QCoreApplication::arguments());
    QbnodeFixture server;
    const bool seeded = server.Start() && seed(server, o.sizes);
    if (!seeded) {
        std::fprintf(stderr, "cannot start or fill qbnode: %s\n", qPrintable(server.LastError()));
        return 1;
    }
    auto connection = server.NewConnection();
    TDBAccessor dba;
    dba.TaskTimeout = 60;  // a whole read of a large meeting on a busy machine
    dba.SetConnection(connection.get());
    dba.SetDatabaseId(QStringLiteral("kelt"));
    dba.SetTargetNodeId(server.NodeId());

    QWidget host;
    host.resize(1200, 800);
    auto* panel = new QWidget(&host);
    (new QVBoxLayout(&host))->addWidget(panel);
    host.show();
    TQBParcel goods;
    goods.PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
    auto* desk = new Desk;
    desk->Connection = connection.get();
    desk->InParcel = &goods;
    desk->DockInto(panel);
    desk->FormShow();
    desk->show();
    if (!QTest::qWaitForWindowExposed(&host))
        std::fprintf(stderr, "the window was never exposed\n");
    const QList<QRadioButton*> styles = desk->rg1->findChildren<QRadioButton*>();
    if (o.style >= 0 && o.style < styles.size())
        styles[o.style]->setChecked(true);

    std::printf("\"开始签到\": the desk's whole list read, p50 / p99 ms (p50 to the floor's)\n\n");
    std::printf("| attendees | rows | floor | read | rows made | start, drawn |\n");
    std::printf("|---|---|---|---|---|---|\n");
    bool ok = true;
    for (qsizetype m = 0; m < o.sizes.size(); ++m) {
        const int meeting = int(m + 1);
        desk->CurrentMeetingId = meeting;
        const QString sql = desk->ListSql(Checkin::ListFilter(0));
        Floor floor(server.DatabaseFile(), sql);
        Column floorMs, readMs, rowsMs, startMs;
        int rows = 0;
        // Two rounds not counted: the first fills the caches of both sides.
        for (int k = -2; k < o.samples && ok; ++k) {
            const double f = timed([&] { return (rows = floor.Run()) > 0; }, &ok);
            auto read = std::make_unique<TClientDataSet>();
            const double r = timed([&] { return dba.ReadDataset(sql, read.get()); }, &ok);
            read = std::make_unique<TClientDataSet>();
            const double made = timed(
                [&] {
                    if (!dba.ReadDataset(sql, read.get()))
                        return false;
                    const Checkin::TListRows list(std::move(read), kDeskFields, desk->ListOrder());
                    return list.Count() == rows;
                },
                &ok);
            desk->cbbMeeting->setCurrentIndex(desk->cbbMeeting->findData(meeting));
            desk->btn2Click();
            const double s = timed(
                [&] {
                    desk->btn1Click();
                    QCoreApplication::processEvents();
                    return desk->lv1->Count() == rows;
                },
                &ok);
            if (k < 0)
                continue;
            floorMs.ms.push_back(f);
            readMs.ms.push_back(r);
            rowsMs.ms.push_back(made);
            startMs.ms.push_back(s);
        }
        if (!ok) {
            std::fprintf(stderr, "a read failed: %s\n", qPrintable(dba.LastError()));
            break;
        }
        std::printf("| %d | %d | %s | %s | %s | %s |\n", o.sizes[m], rows,
                    qPrintable(cell(floorMs, floorMs)), qPrintable(cell(readMs, floorMs)),
                    qPrintable(cell(rowsMs, floorMs)), qPrintable(cell(startMs, floorMs)));
        std::fflush(stdout);
    }
    std::printf("\nload average: %s, %d samples, style %d\n", qPrintable(loadAverage()), o.samples,
                o.style);
    delete desk;
    return ok ? 0 : 1;
}
