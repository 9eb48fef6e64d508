// One check-in desk at the speed of a card reader (or of a queue at the door, with a pause
// between cards): the desk's own form against qbnode, a card number typed into the card box and
// Enter pressed. Each check-in is timed from Enter until the window has drawn the result, and
// put back (not timed) so that the meeting keeps its share of checked-in attendees.
#include <unistd.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "BenchCommon.h"
#include "BenchModes.h"
#include "CheckinText.h"
#include "SoundPlayer.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "WorkFormUnit1.h"

namespace bench {
namespace {
// The process's resident memory in KiB, as the kernel counts it.
long residentKib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The offscreen platform warns on every window it sizes; the desk's own failures go to stderr.
void quietPlatform(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "desk: %s\n", qPrintable(message));
}

// The desk's own connection and form, docked and shown as the program shows it, started on the
// meeting in the style.
struct DeskHost {
    TUserConnection connection;
    TDBAccessor dba;              // for what the bench does beside the desk (not timed)
    RecordingSoundPlayer sounds;  // the machine may have no audio device
    QWidget host;
    TQBParcel goods;
    Swipe::TWorkForm* form = nullptr;

    ~DeskHost() { delete form; }

    bool open(int meeting, int style) {
        if (!connectTo(&connection))
            return false;
        aim(&dba, &connection);
        host.resize(1200, 800);
        auto* layout = new QVBoxLayout(&host);
        auto* panel = new QWidget(&host);
        layout->addWidget(panel);
        host.show();
        goods.PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
        form = new Swipe::TWorkForm;
        form->Connection = &connection;
        form->InParcel = &goods;
        form->DockInto(panel);
        form->FormShow();
        form->show();
        if (!QTest::qWaitForWindowExposed(&host))
            std::fprintf(stderr, "desk: the window was never exposed\n");
        const QList<QRadioButton*> styles = form->rg1->findChildren<QRadioButton*>();
        if (style >= 0 && style < styles.size())
            styles[style]->setChecked(true);
        form->cbbMeeting->setCurrentIndex(form->cbbMeeting->findData(meeting));
        form->btn1Click();
        QCoreApplication::processEvents();
        return true;
    }

    static bool connectTo(TUserConnection* c) {
        const ServerAddress a = AddressFromEnvironment();
        c->TransferKey = a.key;
        c->RootNodeAddress = a.host;
        c->RootNodeAddressingPort = a.port;
        c->UserNodeAddress = a.host;
        c->UserNodeMsgPort = a.msgPort;
        c->UserNodeTaskPort = a.taskPort;
        c->UserId = a.user;
        c->UserPassword = a.password;
        if (!c->Connect()) {
            std::fprintf(stderr, "desk: no connection: %s\n", qPrintable(c->LastError()));
            return false;
        }
        return true;
    }
    static void aim(TDBAccessor* dba, TUserConnection* c) {
        dba->SetConnection(c);
        dba->SetTargetNodeId(c->UserNodeId);
        dba->SetDatabaseId(QStringLiteral("kelt"));
        dba->TaskTimeout = 60;
    }

    // Enter in the card box until the window has drawn the result; false when the check-in
    // did not succeed. The parts as RunDesk prints them.
    bool checkIn(const QString& card, double* totalMs, double* ruleMs = nullptr) {
        form->lblStation->clear();
        QCoreApplication::processEvents();
        form->edtCardNo->setText(card);
        form->ResetTimings();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(form->edtCardNo, Qt::Key_Return);
        const qint64 rule = clock.nsecsElapsed();
        if (form->lblStation->text() != QStringLiteral("签到成功！")) {
            std::fprintf(stderr, "desk: check-in of %s failed: %s\n", qPrintable(card),
                         qPrintable(form->lblStation->text()));
            return false;
        }
        QCoreApplication::processEvents();
        *totalMs = clock.nsecsElapsed() / 1e6;
        if (ruleMs)
            *ruleMs = rule / 1e6;
        return true;
    }
};

}  // namespace

int RunDesk(const QStringList& args) {
    // meeting samples paceMs seed style cards
    if (args.size() < 6)
        return 2;
    const int meeting = args[0].toInt();
    const int samples = args[1].toInt();
    const int paceMs = args[2].toInt();
    QRandomGenerator jitter(args[3].toUInt());
    const int style = args[4].toInt();
    const QStringList cards = args[5].split(u',');

    qInstallMessageHandler(quietPlatform);
    DeskHost desk;
    if (!desk.open(meeting, style))
        return 1;

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    long residentFirst = 0;
    for (int k = 0; k < samples; ++k) {
        if (paceMs > 0)
            QTest::qWait(paceMs / 2 + int(jitter.bounded(paceMs)));
        const QString card = cards[k % cards.size()];
        double total = 0, rule = 0;
        if (!desk.checkIn(card, &total, &rule))
            return 1;
        const Checkin::TCheckinTimings& t = desk.form->Timings();
        std::printf("%.4f %.4f %.4f %.4f %.4f\n", total, rule, t.databaseNs / 1e6, t.refillNs / 1e6,
                    total - rule);
        std::fflush(stdout);
        if (!desk.dba.ExecuteSql(UndoStatement(card, meeting))) {
            std::fprintf(stderr, "desk: undo failed: %s\n", qPrintable(desk.dba.LastError()));
            return 1;
        }
        if (k == 0)
            residentFirst = residentKib();
    }
    std::printf("rss %ld %ld\n", residentFirst, residentKib());
    return 0;
}

namespace {

// What the desk's list shows, every row in its style, with the counts: two lists that show the
// same give the same digest.
QByteArray shownDigest(const Swipe::TWorkForm* form) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(
        (form->lblTotal->text() + u'/' + form->lblIsSign->text() + u'/' + form->lblNoSign->text())
            .toUtf8());
    const Checkin::TListItems* items = form->lv1->Items();
    const Checkin::TListSource* rows = items->Source();
    const int count = rows ? rows->Count() : 0;
    for (int r = 0; r < count; ++r) {
        const Checkin::TListRow row = rows->Format(r, items->Style());
        hash.addData((u'\n' + row.caption + u'|' + row.subItems.join(u'|') + u'|' +
                      QString::number(row.imageIndex))
                         .toUtf8());
    }
    return hash.result();
}

// Another desk's check-ins, one statement each, as its card reader sends them.
bool checkInElsewhere(TDBAccessor& other, const std::vector<int>& attendees, int meeting) {
    for (int i : attendees)
        if (!other.ExecuteSql(Checkin::SignSql(CardOf(i), meeting))) {
            std::fprintf(stderr, "desk: check-in elsewhere failed: %s\n",
                         qPrintable(other.LastError()));
            return false;
        }
    return true;
}

// Puts the attendees back to not checked in (not timed).
bool undoAll(TDBAccessor& dba, const std::vector<int>& attendees, int meeting) {
    for (size_t from = 0; from < attendees.size(); from += 500) {
        QStringList cards;
        for (size_t i = from; i < std::min(attendees.size(), from + 500); ++i)
            cards << QLatin1Char('\'') + CardOf(attendees[i]) + QLatin1Char('\'');
        if (!dba.ExecuteSql(
                QStringLiteral("update CHRY set IsQd=0,QdTime=NULL where MeetingId=%1 and CardId "
                               "in (%2)")
                    .arg(meeting)
                    .arg(cards.join(u','))))
            return false;
    }
    return true;
}

struct CatchupArgs {
    int meeting, attendees, fill, style, elsewhere, repeats;
};

bool catchupArgs(const QStringList& args, CatchupArgs* a) {
    if (args.size() < 6)
        return false;
    *a = {args[0].toInt(), args[1].toInt(), args[2].toInt(),
          args[3].toInt(), args[4].toInt(), args[5].toInt()};
    return true;
}

}  // namespace

int RunCatchup(const QStringList& args) {
    // meeting attendees fill style elsewhere repeats
    CatchupArgs a;
    if (!catchupArgs(args, &a))
        return 2;
    qInstallMessageHandler(quietPlatform);
    DeskHost desk;
    TUserConnection otherConnection;
    TDBAccessor other;
    if (!desk.open(a.meeting, a.style) || !DeskHost::connectTo(&otherConnection))
        return 1;
    DeskHost::aim(&other, &otherConnection);
    const CatchupCards cards = CatchupCardsFor(a.attendees, a.fill, a.elsewhere, a.repeats);
    for (int k = 0; k < a.repeats; ++k) {
        if (!checkInElsewhere(other, cards.elsewhere, a.meeting))
            return 1;
        const QString card = CardOf(cards.desk[size_t(k)]);
        double first = 0;
        if (!desk.checkIn(card, &first))
            return 1;
        const Checkin::TCheckinTimings t = desk.form->Timings();
        const bool merged = t.wholeReads == 0 && t.changeReads > 0;
        const QByteArray shown = shownDigest(desk.form);
        QElapsedTimer clock;
        clock.start();
        desk.form->ShowIsSign();
        desk.form->CountSign();
        QCoreApplication::processEvents();
        const double whole = clock.nsecsElapsed() / 1e6;
        const bool same = shown == shownDigest(desk.form);
        std::printf("catchup %.3f %.3f %d %d %.3f %.3f %d\n", first, whole, int(same), int(merged),
                    t.databaseNs / 1e6, t.refillNs / 1e6, t.roundTrips);
        std::fflush(stdout);
        std::vector<int> back = cards.elsewhere;
        back.push_back(cards.desk[size_t(k)]);
        if (!undoAll(desk.dba, back, a.meeting))
            return 1;
        desk.form->ShowIsSign();
    }
    return 0;
}

int RunChurn(const QStringList& args) {
    // meeting attendees fill style elsewhere round
    CatchupArgs a;
    if (!catchupArgs(args, &a))
        return 2;
    const int round = std::max(1, a.repeats);
    qInstallMessageHandler(quietPlatform);
    DeskHost desk;
    TUserConnection otherConnection;
    TDBAccessor other;
    if (!desk.open(a.meeting, a.style) || !DeskHost::connectTo(&otherConnection))
        return 1;
    DeskHost::aim(&other, &otherConnection);
    const int rounds = (a.elsewhere + round - 1) / round;
    const CatchupCards cards = CatchupCardsFor(a.attendees, a.fill, a.elsewhere, rounds + 1);
    std::vector<double> ms;
    double first = 0;
    if (!desk.checkIn(CardOf(cards.desk[0]), &first))
        return 1;
    const long residentFirst = residentKib();
    int wholeReads = 0;
    for (int k = 0; k < rounds; ++k) {
        const size_t from = size_t(k) * size_t(round);
        const std::vector<int> these(
            cards.elsewhere.begin() + std::ptrdiff_t(from),
            cards.elsewhere.begin() +
                std::ptrdiff_t(std::min(cards.elsewhere.size(), from + size_t(round))));
        if (!checkInElsewhere(other, these, a.meeting))
            return 1;
        double one = 0;
        if (!desk.checkIn(CardOf(cards.desk[size_t(k + 1)]), &one))
            return 1;
        wholeReads += desk.form->Timings().wholeReads;
        ms.push_back(one);
    }
    std::printf("churn %ld %ld %.3f %.3f %d %d\n", residentFirst, residentKib(),
                Percentile(ms, 0.5), Percentile(ms, 1.0), wholeReads, int(cards.elsewhere.size()));
    return 0;
}

}  // namespace bench
