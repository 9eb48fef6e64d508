// The card check-in desk at the speed of a card reader: the time from Enter in the card box to
// "签到成功！" in the status line, for meetings of 1,000 and 10,000 attendees, against a qbnode
// on loopback with a fresh SQLite file. Each check-in is split into the database round trips
// (membership, repeat, update, list, two counts), the list refill and the repaint that follows
// it; the repaint also counts how often the list's view was drawn (once is right).
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_swipe_checkin [--samples 200]
//
// The desk's form is compiled in from the module's own code (Swipe_form), so its timing
// counters can be read; a card reader is played by setting the box's text and pressing Enter.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "QbnodeFixture.h"
#include "SoundPlayer.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "WorkFormUnit1.h"

namespace {

struct Sample {
    double totalMs;  // Enter until the status line reads "签到成功！"
    double databaseMs;
    double listReadMs;  // the part of databaseMs that reads the list
    double refillMs;
    double otherMs;    // the rest of the rule: trimming, labels, the sound request
    double repaintMs;  // the event loop drawing what changed, after the rule
    int roundTrips;
    int paints;
};

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::max(1.0, std::ceil(p * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

bool seed(const QbnodeFixture& server, int meetingId, int attendees) {
    const QString future =
        QDateTime::currentDateTime().addDays(2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString n = QString::number(attendees);
    const QString m = QString::number(meetingId);
    return server.Exec(
               QStringLiteral(
                   "insert into Meeting(ID,Title,BeginTime,EndTime) values(%1,'会议%1',?1,?1)")
                   .arg(m),
               {future}) &&
           server.Exec(
               QStringLiteral(
                   "insert into Employee(CardId,DepId,Name,Mobile,Job,Company) "
                   "with recursive k(i) as (select 1 union all select i+1 from k where i<%1) "
                   "select "
                   "'%2'||printf('%06d',i),1+i%5,'参会者'||i,'138'||printf('%08d',i),'职员','公司'|"
                   "|(i%50) from k")
                   .arg(n, m)) &&
           server.Exec(
               QStringLiteral(
                   "insert into CHRY(CardId,MeetingId,ISCH,IsQd) "
                   "with recursive k(i) as (select 1 union all select i+1 from k where i<%1) "
                   "select '%2'||printf('%06d',i),%2,1,0 from k")
                   .arg(n, m));
}

void report(const char* title, const std::vector<Sample>& samples) {
    auto column = [&](double Sample::*field) {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(s.*field);
        return std::pair{percentile(v, 0.5), percentile(v, 0.99)};
    };
    const auto total = column(&Sample::totalMs);
    const auto db = column(&Sample::databaseMs);
    const auto list = column(&Sample::listReadMs);
    const auto refill = column(&Sample::refillMs);
    const auto other = column(&Sample::otherMs);
    const auto repaint = column(&Sample::repaintMs);
    int maxPaints = 0;
    for (const Sample& s : samples) maxPaints = std::max(maxPaints, s.paints);
    std::printf(
        "%-34s n=%3zu  enter->success p50 %7.2f p99 %7.2f ms | db (%d trips) p50 %6.2f p99 %6.2f, "
        "of it list read p50 %6.2f p99 %6.2f | refill p50 %6.2f p99 %6.2f | other p50 %5.2f p99 "
        "%5.2f | repaint p50 %6.2f p99 %6.2f (paints <= %d)\n",
        title, samples.size(), total.first, total.second, samples.front().roundTrips, db.first,
        db.second, list.first, list.second, refill.first, refill.second, other.first, other.second,
        repaint.first, repaint.second, maxPaints);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ROLLCALL_BIN_DIR"))
        qputenv("ROLLCALL_BIN_DIR", ROLLCALL_BIN_DIR);
    QApplication app(argc, argv);
    int samplesWanted = 200;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--samples"));
    if (at >= 0 && at + 1 < args.size())
        samplesWanted = std::max(1, args.at(at + 1).toInt());

    QbnodeFixture server;
    if (!server.Start()) {
        std::fprintf(stderr, "qbnode: %s\n", qPrintable(server.LastError()));
        return 1;
    }
    const QStringList prepare = {
        QStringLiteral("delete from CHRY"), QStringLiteral("delete from Employee"),
        QStringLiteral("delete from Department"), QStringLiteral("delete from Meeting")};
    for (const QString& sql : prepare) server.Exec(sql);
    for (int i = 1; i <= 5; ++i)
        server.Exec(
            QStringLiteral("insert into Department(ID,DepName,DepId) values(%1,'类别%1','0%1')")
                .arg(i));
    if (!seed(server, 1, 1000) || !seed(server, 2, 10000)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    auto connection = server.NewConnection();
    if (!connection || !connection->Connected()) {
        std::fprintf(stderr, "no connection to qbnode\n");
        return 1;
    }
    RecordingSoundPlayer
        sounds;  // the machine may have no audio device; the request is what counts

    QWidget host;
    host.resize(1200, 800);
    auto* layout = new QVBoxLayout(&host);
    auto* panel = new QWidget(&host);
    layout->addWidget(panel);
    host.show();
    TQBParcel goods;
    goods.PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
    auto* form = new Swipe::TWorkForm;
    form->Connection = connection.get();
    form->InParcel = &goods;
    form->DockInto(panel);
    form->FormShow();
    form->show();
    if (!QTest::qWaitForWindowExposed(&host))
        std::fprintf(stderr, "the window was never exposed\n");

    struct Run {
        int meeting;
        int attendees;
        const char* style;
    };
    const Run runs[] = {
        {1, 1000, "大图标"}, {1, 1000, "详细信息"}, {2, 10000, "大图标"}, {2, 10000, "详细信息"}};
    int next[3] = {0, 0, 0};
    for (const Run& run : runs) {
        form->btn2Click();
        form->cbbMeeting->setCurrentIndex(form->cbbMeeting->findData(run.meeting));
        form->btn1Click();
        for (QRadioButton* item : form->rg1->findChildren<QRadioButton*>())
            if (item->text() == QString::fromUtf8(run.style))
                item->setChecked(true);
        QCoreApplication::processEvents();
        auto* view = qobject_cast<QAbstractItemView*>(form->lv1->currentWidget());
        PaintCounter counter;
        view->viewport()->installEventFilter(&counter);

        const int samples = std::min(samplesWanted, run.attendees - next[run.meeting]);
        std::vector<Sample> measured;
        for (int i = 0; i < samples; ++i) {
            const QString number =
                QString::number(run.meeting) +
                QStringLiteral("%1").arg(++next[run.meeting], 6, 10, QLatin1Char('0'));
            form->lblStation->clear();
            form->edtCardNo->setText(number);
            form->ResetTimings();
            QElapsedTimer clock;
            clock.start();
            QTest::keyClick(form->edtCardNo, Qt::Key_Return);
            const qint64 rule = clock.nsecsElapsed();
            if (form->lblStation->text() != QStringLiteral("签到成功！")) {
                std::fprintf(stderr, "check-in of %s failed: %s\n", qPrintable(number),
                             qPrintable(form->lblStation->text()));
                return 1;
            }
            counter.paints = 0;
            QElapsedTimer paint;
            paint.start();
            QCoreApplication::processEvents();
            const qint64 repaint = paint.nsecsElapsed();
            const Checkin::TCheckinTimings& t = form->Timings();
            measured.push_back({rule / 1e6, t.databaseNs / 1e6, t.listReadNs / 1e6,
                                t.refillNs / 1e6, (rule - t.databaseNs - t.refillNs) / 1e6,
                                repaint / 1e6, t.roundTrips, counter.paints});
        }
        view->viewport()->removeEventFilter(&counter);
        const QByteArray title = QStringLiteral("%1 attendees, %2")
                                     .arg(run.attendees)
                                     .arg(QString::fromUtf8(run.style))
                                     .toUtf8();
        report(title.constData(), measured);
        // The floor of the list read: the same statement on the SQLite file in this process,
        // without the wire and the client dataset.
        std::vector<double> floor;
        const QString listSql =
            QStringLiteral(
                "SELECT CHRY.CardId,Job,Company,Name,DEPNAME,Mobile,QdTime,IsQd  FROM (CHRY INNER "
                "JOIN EMPLOYEE ON "
                "CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=%1 and isch=1   ) INNER JOIN "
                "DEPARTMENT ON "
                "Employee.DEPID=DEPARTMENT.ID order by QdTime desc")
                .arg(run.meeting);
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer direct;
            direct.start();
            server.Query(listSql);
            floor.push_back(direct.nsecsElapsed() / 1e6);
        }
        std::printf("  (list statement on the SQLite file in-process: p50 %.2f ms)\n",
                    percentile(floor, 0.5));
    }
    delete form;
    return 0;
}
