// One check-in desk at the speed of a card reader (or of a queue at the door, with a pause
// between cards): the desk's own form against qbnode, a card number typed into the card box and
// Enter pressed. Each check-in is timed from Enter until the window has drawn the result, and
// put back (not timed) so that the meeting keeps its share of checked-in attendees.
#include <unistd.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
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
    const ServerAddress a = AddressFromEnvironment();
    TUserConnection connection;
    connection.TransferKey = a.key;
    connection.RootNodeAddress = a.host;
    connection.RootNodeAddressingPort = a.port;
    connection.UserNodeAddress = a.host;
    connection.UserNodeMsgPort = a.msgPort;
    connection.UserNodeTaskPort = a.taskPort;
    connection.UserId = a.user;
    connection.UserPassword = a.password;
    if (!connection.Connect()) {
        std::fprintf(stderr, "desk: no connection: %s\n", qPrintable(connection.LastError()));
        return 1;
    }
    TDBAccessor undo;
    undo.SetConnection(&connection);
    undo.SetTargetNodeId(connection.UserNodeId);
    undo.SetDatabaseId(QStringLiteral("kelt"));
    RecordingSoundPlayer sounds;  // the machine may have no audio device

    QWidget host;
    host.resize(1200, 800);
    auto* layout = new QVBoxLayout(&host);
    auto* panel = new QWidget(&host);
    layout->addWidget(panel);
    host.show();
    TQBParcel goods;
    goods.PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
    auto* form = new Swipe::TWorkForm;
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

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    long residentFirst = 0;
    for (int k = 0; k < samples; ++k) {
        if (paceMs > 0)
            QTest::qWait(paceMs / 2 + int(jitter.bounded(paceMs)));
        const QString card = cards[k % cards.size()];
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
            return 1;
        }
        QCoreApplication::processEvents();
        const qint64 total = clock.nsecsElapsed();
        const Checkin::TCheckinTimings& t = form->Timings();
        std::printf("%.4f %.4f %.4f %.4f %.4f\n", total / 1e6, rule / 1e6, t.databaseNs / 1e6,
                    t.refillNs / 1e6, (total - rule) / 1e6);
        std::fflush(stdout);
        if (!undo.ExecuteSql(UndoStatement(card, meeting))) {
            std::fprintf(stderr, "desk: undo failed: %s\n", qPrintable(undo.LastError()));
            return 1;
        }
        if (k == 0)
            residentFirst = residentKib();
    }
    std::printf("rss %ld %ld\n", residentFirst, residentKib());
    delete form;
    return 0;
}

}  // namespace bench
