// The card check-in desk (module Swipe) against a real qbnode: the module library is loaded
// through TQBClientModule and docked, numbers are typed into edtCardNo and ended with Enter,
// and the rows of CHRY are checked behind the server's back.
#include <QtTest>

#include "CheckinDesk.h"
#include "Entity_Arguments.h"
#include "MessageBoxRecorder.h"
#include "SoundPlayer.h"

namespace {

// Expected text of the information box for a number with no usable CHRY row in the started
// meeting. checkinRule_data also expects it before any start, for numbers of another meeting, and
// for input shaped like SQL or 10,000 characters long. Comparisons are exact, so any change of
// wording in the module fails the tests.
const QString kNotAttendee = QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！");
// Box text for a number whose CHRY row exists in the meeting but does not take part (1005 in the
// seeded data); notTakingPart and checkinRule expect it.
const QString kNotTakingPart = QStringLiteral("对不起，该人员不参加本次会议，不能签到！");
// Shown on the status line, not in a box, when the number is already checked in;
// repeatStoresNothing also checks that no row changes.
const QString kRepeat = QStringLiteral("已经签到，不要重复签到！");
// Status-line text after a stored check-in; tests compare d->Station() with it to tell a real
// check-in from a refusal.
const QString kSuccess = QStringLiteral("签到成功！");
// QdTime that the seeded data gives to 1003. It is expected as the time cell and caption tail of
// the first listed row, and directSign uses it to show that a second check-in stamps a new time.
const QString kCheckedInTime = QStringLiteral("2024-01-02 03:04:05");

// Local time in the same zero-padded, fixed-width form as QdTime, so plain string comparison
// orders two times correctly. checkinRule takes one value before typing and one after Return, and
// requires the stored time to fall between them.
QString nowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

// QtTest calls init() and cleanup() around every slot and every data row, so each case starts from
// a freshly seeded database, fresh recorders and a newly opened desk. Members are destroyed in
// reverse order of declaration, so d goes before connection and connection before server.
class TestSwipe : public QObject {
    Q_OBJECT

    QbnodeFixture server;
    // Made once in initTestCase and passed by raw pointer to every Desk::Open, so it has to
    // outlive each desk. Its place after server and before d gives that destruction order.
    std::unique_ptr<TUserConnection> connection;
    // Handle of the running application, used both to open the global variables and, in
    // cleanupTestCase, to unlink them.
    quint32 handle = 0;
    // Rebuilt by open(). cleanup() closes it before resetting, and tests that reopen call Close()
    // first so only one desk is open at a time.
    std::unique_ptr<desk::Desk> d;
    // Replaced in init() so count() starts at 0 in each case; tests read count(), last() and, in
    // readFailures, boxes().first().
    std::unique_ptr<MessageBoxRecorder> boxes;
    // played lists every sound the desk asked for. answer decides whether playing works;
    // laterStepRaises sets it to false to make the step after the update fail.
    std::unique_ptr<RecordingSoundPlayer> sounds;
    // Kept here while its pointer is installed as TGlobalVar::Arguments, so the object lives as
    // long as the desk may read it.
    std::unique_ptr<TArguments> settings;

    // Opens the Swipe module on the shared connection; the error text that Open fills in becomes
    // the failure message.
    void open() {
        d = std::make_unique<desk::Desk>();
        QString error;
        QVERIFY2(d->Open(QStringLiteral("Swipe"), connection.get(), &error), qPrintable(error));
    }

    // The CHRY row of a number in meeting 1: "IsQd|QdTime" ("-" for NULL).
    QString rowOf(const QString& number, int meeting = 1) const {
        // Binds the number and meeting to ?1 and ?2 and gives "IsQd|QdTime", with ifnull turning a
        // NULL time into "-". A row never checked in reads "0|-", a checked-in one "1|" plus its
        // time, and a missing row an empty string. With several matching rows only the first
        // returned is used; undoEveryRow counts them with Scalar for that reason.
        const QList<QVariantList> rows = server.Query(
            QStringLiteral(
                "select IsQd, ifnull(QdTime,'-') from CHRY where CardId=?1 and MeetingId=?2"),
            {number, meeting});
        return rows.isEmpty() ? QString()
                              : rows.first().at(0).toString() + QLatin1Char('|') +
                                    rows.first().at(1).toString();
    }
    // Every CHRY row but the one of this number in meeting 1.
    QString othersOf(const QString& number) const {
        // Snapshot of every other CHRY row in ID order, one "|"-joined line each. checkinRule
        // compares it before and after, proving that the rule touched only the stored row. When
        // stored is empty, the filter excludes only rows whose CardId is empty, so the comparison
        // covers all rows.
        QStringList lines;
        for (const QVariantList& row : server.Query(
                 QStringLiteral("select ID,CardId,MeetingId,ISCH,IsQd,ifnull(QdTime,'-') from CHRY "
                                "where not (CardId=?1 and MeetingId=1) order by ID"),
                 {number}))
            lines << QVariant(row).toStringList().join(QLatin1Char('|'));
        // Joined with newlines so a QCOMPARE failure prints the whole snapshot.
        return lines.join(QLatin1Char('\n'));
    }
    // Tables other than CHRY, to see that nothing else changed.
    QString otherTables() const {
        // Covers Employee, Department and Meeting in full, plus the CHRY row count, so an insert
        // or delete in CHRY shows here even though its rows are compared by othersOf.
        QStringList lines;
        for (const char* sql :
             {"select * from Employee order by Id", "select * from Department order by ID",
              "select * from Meeting order by ID", "select count(*) from CHRY"})
            for (const QVariantList& row : server.Query(QLatin1String(sql)))
                lines << QVariant(row).toStringList().join(QLatin1Char('|'));
        return lines.join(QLatin1Char('\n'));
    }
    // A new TArguments on every call, with Sys_ExitAutoDBBak as the switch; the badge tests read
    // this field as the switch that asks for a badge before check-in.
    void setSwitch(bool on) {
        settings = std::make_unique<TArguments>();
        settings->Sys_ExitAutoDBBak = on;
        // The desk reads the switch through the global; cases that never call setSwitch keep the
        // nullptr set in init(), which badgeFirst uses as its "no settings object" case.
        SetGlobalObject(&TGlobalVar::Arguments, settings.get());
    }
    // Moves the focus away from the card box, so a test sees the rule give it back.
    void focusElsewhere() {
        // Any other focusable control would do; the combo is one the form is known to have.
        d->Child<QComboBox>("cbbMeeting")->setFocus();
        // QTRY_VERIFY waits because the focus change can arrive through queued events.
        QTRY_VERIFY(!d->CardBox()->hasFocus());
    }
    // Copies Captions() into a QStringList that QCOMPARE can print on failure.
    QStringList listed() const {
        QStringList numbers;
        for (const QString& caption : d->Captions()) numbers << caption;
        return numbers;
    }

private slots:
    // One server for the whole run; each case reseeds it in init().
    void initTestCase() {
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        connection = server.NewConnection();
        QVERIFY2(connection && connection->Connected(), "no connection to qbnode");
        handle = ApplicationHandleOf(qApp);
        // Must run before any SetGlobal* or GlobalString call.
        OpenGlobalVar(handle);
        // This DataId reaches the badge, intake and snapshot modules as DatabaseId=kelt in the
        // goods strings the tests compare.
        SetGlobalString(&TGlobalVar::DataId, QStringLiteral("kelt"));
    }

    // Undoes initTestCase in reverse: the global variables are closed, then unlinked with the same
    // handle.
    void cleanupTestCase() {
        CloseGlobalVar();
        UnlinkGlobalVar(handle);
    }

    // Runs before each slot and data row, so every expectation such as "5/1/4" starts from the
    // same seeded state.
    void init() {
        // Seed restores the tables that earlier cases changed, renamed or filled.
        QVERIFY(desk::Seed(server));
        // Removes any module fixture a previous case installed, so "module missing" rows really
        // find none.
        desk::RemoveFixtures();
        // Clears the settings pointer and the chosen meeting, so a previous Start or setSwitch
        // cannot leak into this case.
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        SetGlobalString(&TGlobalVar::MeetingId, QString());
        settings.reset();
        // Created before open(), so a box shown while the desk opens is recorded too.
        boxes = std::make_unique<MessageBoxRecorder>();
        sounds = std::make_unique<RecordingSoundPlayer>();
        open();
    }

    // Also runs after a failed case, so every step here tolerates state that was left half done.
    void cleanup() {
        if (d)
            d->Close();
        d.reset();
        // The global is cleared before the object it points at is freed.
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        settings.reset();
        sounds.reset();
        boxes.reset();
        // Fixtures are removed only after the desk is closed.
        desk::RemoveFixtures();
        // updateFails leaves this trigger behind. Dropping it here lets the next Seed update CHRY,
        // and IF EXISTS makes the statement harmless in every other case.
        QVERIFY(server.Exec(QStringLiteral("DROP TRIGGER IF EXISTS chryLocked")));
    }

    // Checks the form as opened, before any Start.
    void controlsAndMeetingList() {
        QWidget* form = d->Form();
        QCOMPARE(form->windowTitle(), QStringLiteral("人员签到"));
        // Every control the other cases reach by name must exist; the failing name is the failure
        // message.
        for (const char* name :
             {"pnl1",     "pnl2",      "lbl4",      "cbbMeeting", "lbl5", "edtCardNo", "lblStation",
              "btn1",     "btn2",      "btn3",      "btn4",       "lbl1", "lbl2",      "lbl3",
              "lblTotal", "lblIsSign", "lblNoSign", "rg1",        "rg2",  "lv1"})
            QVERIFY2(form->findChild<QWidget*>(QLatin1String(name)), name);
        QCOMPARE(d->Child<QLabel>("pnl1")->text(), QStringLiteral("活动主题："));
        QCOMPARE(d->Child<QPushButton>("btn1")->text(), QStringLiteral("开始签到"));
        QCOMPARE(d->Child<QPushButton>("btn2")->text(), QStringLiteral("结束签到"));
        QCOMPARE(d->Child<QPushButton>("btn3")->text(), QStringLiteral("录入人员"));
        QCOMPARE(d->Child<QPushButton>("btn4")->text(), QStringLiteral("撤销签到"));
        // Before a start only btn1 is usable; startAndStop checks that the two swap.
        QVERIFY(d->Child<QPushButton>("btn1")->isEnabled());
        QVERIFY(!d->Child<QPushButton>("btn2")->isEnabled());
        QCOMPARE(d->Station(), QString());
        // Counts read total/checked in/not checked in; a check-in in meeting 1 moves "5/1/4" to
        // "5/2/3".
        QCOMPARE(d->Counts(), QStringLiteral("0/0/0"));
        // The ended meeting is not offered; newest ID first, the first one chosen.
        auto* combo = d->Child<QComboBox>("cbbMeeting");
        // Two of the seeded meetings are still running; the one already ended is not offered.
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("新会"));
        // The item data holds the meeting ID, which afterStopLastMeeting finds with findData(3).
        QCOMPARE(combo->itemData(0).toInt(), 3);
        QCOMPARE(combo->itemText(1), QStringLiteral("年会"));
        QCOMPARE(combo->currentIndex(), 0);
        // The list stays empty, in the report style, until the first start.
        QCOMPARE(d->Rows()->rowCount(), 0);
        // Before the first start the view is the report one, while startAndStop sees large-icon
        // captions after the first start.
        QCOMPARE(d->View()->objectName(), QStringLiteral("lv1Report"));
        QStringList headers;
        // Six columns; Cell(row, 5) in later tests is the check-in time column.
        for (int c = 0; c < d->Rows()->columnCount(); ++c)
            headers << d->Rows()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{QStringLiteral("编号"), QStringLiteral("所属类别"),
                                       QStringLiteral("姓名"), QStringLiteral("联系电话"),
                                       QStringLiteral("所在单位"), QStringLiteral("签到时间")}));
        // Opening shows no box when every read succeeds.
        QCOMPARE(boxes->count(), 0);
    }

    // Start fills the title, the MeetingId global, the counts and the list; Stop only swaps the
    // buttons.
    void startAndStop() {
        // Meeting 3 has a single attendee who is not checked in, hence "1/0/1".
        d->Start(3);
        QCOMPARE(d->Child<QLabel>("pnl1")->text(), QStringLiteral("会议主题：新会"));
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("3"));
        QCOMPARE(d->Counts(), QStringLiteral("1/0/1"));
        // Large-icon caption: number, name in brackets and a carriage return with nothing after
        // it, because there is no check-in time yet.
        QCOMPARE(listed(),
                 QStringList{QStringLiteral("2001(陈七)") + QChar(13)});  // large icons at first
        QVERIFY(!d->Child<QPushButton>("btn1")->isEnabled());
        QVERIFY(d->Child<QPushButton>("btn2")->isEnabled());
        QTRY_VERIFY(d->CardBox()->hasFocus());
        // Stop keeps the counts and the rows it already shows.
        d->Stop();
        QVERIFY(d->Child<QPushButton>("btn1")->isEnabled());
        QVERIFY(!d->Child<QPushButton>("btn2")->isEnabled());
        QCOMPARE(d->Counts(), QStringLiteral("1/0/1"));
        QCOMPARE(d->Rows()->rowCount(), 1);
        // Starting again with another meeting switches the global and the title without a box.
        d->Start(1);
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("1"));
        QCOMPARE(d->Child<QLabel>("pnl1")->text(), QStringLiteral("会议主题：年会"));
        QCOMPARE(boxes->count(), 0);
    }

    // With no meeting to offer, the start button does nothing and shows no box.
    void startWithoutMeetings() {
        d->Close();
        // The meeting list is read when the desk opens, so the desk is closed first and opened
        // again after the delete.
        QVERIFY(server.Exec(QStringLiteral("delete from Meeting")));
        open();
        QCOMPARE(d->Child<QComboBox>("cbbMeeting")->count(), 0);
        // Clicked with an empty combo: the title stays at its form default and btn1 stays enabled.
        QTest::mouseClick(d->Child<QPushButton>("btn1"), Qt::LeftButton);
        QCOMPARE(d->Child<QLabel>("pnl1")->text(), QStringLiteral("活动主题："));
        QVERIFY(d->Child<QPushButton>("btn1")->isEnabled());
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QString());
        QCOMPARE(d->Rows()->rowCount(), 0);
        QCOMPARE(boxes->count(), 0);
    }

    // A meeting that ends while the desk is open stays offered and checked in against until the
    // desk is shown again; the list is read at show only.
    void meetingEndsWhileOpen() {
        // The end time is moved into the past behind the desk's back, after the start.
        d->Start(1);
        QVERIFY(
            server.Exec(QStringLiteral("update Meeting set EndTime='2000-01-01 00:00:00' "
                                       "where ID=1")));
        // The check-in still goes into meeting 1 even though it has ended.
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(d->Station(), kSuccess);
        QVERIFY(rowOf(QStringLiteral("1001")).startsWith(QLatin1String("1|")));
        // The combo still offers both meetings until it is read again.
        QCOMPARE(d->Child<QComboBox>("cbbMeeting")->count(), 2);
        d->Close();
        open();
        auto* combo = d->Child<QComboBox>("cbbMeeting");
        // A new open reads the list again and leaves out meeting 1.
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->itemText(0), QStringLiteral("新会"));
    }

    // The check-in rule, one typed number per case.
    void checkinRule_data() {
        // Columns of one case: the text typed, whether meeting 1 was started, the expected box
        // text, status text, stored number, counts, and whether the card box is emptied.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("started");  // meeting 1 started first
        QTest::addColumn<QString>("box");   // the message box shown, or empty
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("stored");  // the number checked in, or empty
        QTest::addColumn<QString>("counts");
        QTest::addColumn<bool>("cleared");

        // An empty QString stands for "none" in the box, station and stored columns.
        const QString none;
        // Empty or blank input is ignored entirely: no box, no status, and the text stays in the
        // box (cleared is false).
        QTest::newRow("empty") << none << true << none << none << none << "5/1/4" << false;
        QTest::newRow("all blanks") << "   " << true << none << none << none << "5/1/4" << false;
        // Without a start the desk still checks the number and refuses it with kNotAttendee; the
        // counts are still "0/0/0".
        QTest::newRow("before start")
            << "1001" << false << kNotAttendee << none << none << "0/0/0" << true;
        QTest::newRow("success") << "1001" << true << none << kSuccess << "1001"
                                 << "5/2/3" << true;
        // The stored number is 1002 here and in the next row, so the desk trims blanks and drops
        // control characters before looking it up.
        QTest::newRow("surrounding blanks") << "  1002   " << true << none << kSuccess << "1002"
                                            << "5/2/3" << true;
        QTest::newRow("control characters")
            << QString(QChar(9)) + "1002" + QChar(1) << true << none << kSuccess << "1002"
            << "5/2/3" << true;
        // The quote is stored as part of the number; othersOf and otherTables show that nothing
        // else changed.
        QTest::newRow("quote in number") << "7'7" << true << none << kSuccess << "7'7"
                                         << "5/2/3" << true;
        QTest::newRow("not on list")
            << "9999" << true << kNotAttendee << none << none << "5/1/4" << true;
        // 2001 belongs to meeting 3, so meeting 1 refuses it.
        QTest::newRow("other meeting's attendee")
            << "2001" << true << kNotAttendee << none << none << "5/1/4" << true;
        // 1003 is already checked in: kRepeat on the status line, no box and nothing stored.
        QTest::newRow("already checked in")
            << "1003" << true << none << kRepeat << none << "5/1/4" << true;
        // 1004 has a CHRY row but no Employee row; the check-in succeeds and is counted, but the
        // row is not listed (see the 1004 branch at the end of checkinRule).
        QTest::newRow("attendee deleted") << "1004" << true << none << kSuccess << "1004"
                                          << "5/2/3" << true;
        QTest::newRow("not taking part")
            << "1005" << true << kNotTakingPart << none << none << "5/1/4" << true;
        // Input shaped like SQL is only an unknown number; otherTables and othersOf prove that no
        // row changed.
        QTest::newRow("or 1=1") << "' or 1=1 --" << true << kNotAttendee << none << none << "5/1/4"
                                << true;
        QTest::newRow("stacked update") << "1';update CHRY set IsQd=1;--" << true << kNotAttendee
                                        << none << none << "5/1/4" << true;
        // A 10,000-character number goes in by setText and is refused like any other unknown
        // number.
        QTest::newRow("10000 characters") << QString(10000, QLatin1Char('9')) << true
                                          << kNotAttendee << none << none << "5/1/4" << true;
    }

    // One typed number runs through the whole check-in rule, and the result is compared in the
    // database, status line, counts, boxes, sounds, focus and list.
    void checkinRule() {
        QFETCH(QString, typed);
        QFETCH(bool, started);
        QFETCH(QString, box);
        QFETCH(QString, station);
        QFETCH(QString, stored);
        QFETCH(QString, counts);
        QFETCH(bool, cleared);

        // After the start, focus goes to the combo, so a case can see the rule hand focus back to
        // the card box.
        if (started) {
            d->Start(1);
            d->Child<QComboBox>("cbbMeeting")->setFocus();
        }
        // Snapshots taken before typing, compared afterwards to prove that only the stored row
        // changed.
        const QString before = otherTables();
        const QString others = othersOf(stored);
        const QString storedBefore = rowOf(stored);
        const int rowsBefore = d->Rows()->rowCount();
        // Start or open may have recorded boxes; from here on only boxes from this check-in count.
        boxes->clear();

        // Lower bound of the allowed check-in time, taken before the first key.
        const QString from = nowText();
        QLineEdit* card = d->CardBox();
        // Typing 10,000 keys adds nothing but time, and control keys would not reach the text.
        const bool control =
            std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() < 0x20; });
        // setText stands in for typing when the string is long or holds control characters, as the
        // existing comment explains.
        if (typed.size() > 100 || control)
            card->setText(typed);
        else
            QTest::keyClicks(card, typed);
        // Confirms that the box holds the raw text before Return, so the trimming seen in the
        // result is the desk's work.
        QCOMPARE(card->text(), typed);
        // Return is the key that runs the rule.
        QTest::keyClick(card, Qt::Key_Return);
        const QString to = nowText();

        // Exactly one box when one is expected, none otherwise.
        QCOMPARE(boxes->count(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            QCOMPARE(boxes->last().text, box);
            QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes->last().icon, MsgIcon::Information);
            QCOMPARE(boxes->last().buttons, MsgButtons::OK);
        }
        QCOMPARE(d->Station(), station);
        QCOMPARE(d->Counts(), counts);
        // cleared false keeps the typed text, which happens for the empty and all-blank rows.
        QCOMPARE(card->text(), cleared ? QString() : typed);
        if (cleared && box != kNotAttendee)
            QTRY_VERIFY(card->hasFocus());
        QCOMPARE(otherTables(), before);
        QCOMPARE(othersOf(stored), others);
        // Nothing stored means no sound and an unchanged row count.
        if (stored.isEmpty()) {
            QCOMPARE(sounds->played, QStringList());
            QCOMPARE(d->Rows()->rowCount(), rowsBefore);
            return;
        }
        // Checked in with the server's clock, in whole seconds; the list shows it first (a
        // deleted attendee excepted) and the sound was asked for.
        QVERIFY(storedBefore.startsWith(QLatin1String("0|")));
        const QString after = rowOf(stored);
        QVERIFY2(after.startsWith(QLatin1String("1|")), qPrintable(after));
        // mid(2) drops the "1|" prefix and leaves only the time.
        const QString time = after.mid(2);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                     .match(time)
                     .hasMatch(),
                 qPrintable(time));
        // String comparison works because from, time and to share one fixed-width format.
        QVERIFY2(time >= from && time <= to,
                 qPrintable(from + QLatin1String(" <= ") + time + QLatin1String(" <= ") + to));
        // A single request for qdcg.wav in the application's directory.
        QCOMPARE(sounds->played,
                 QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/qdcg.wav")});
        // A check-in of a deleted attendee counts but stays out of the list.
        if (stored == QLatin1String("1004")) {
            QCOMPARE(d->Rows()->rowCount(), 4);
            QCOMPARE(d->RowOf(QStringLiteral("1004")), -1);
        } else {
            // Default large-icon caption: the number, "(", and, after a carriage return, the
            // stored time.
            QVERIFY(d->Caption(0).startsWith(stored + QLatin1Char('(')));
            QVERIFY(d->Caption(0).endsWith(QChar(13) + time));
            // UserRole 1 is the picture index of a checked-in row in the large-icon style;
            // captions_data expects 2 for one waiting.
            QCOMPARE(d->Rows()->index(0, 0).data(Qt::UserRole).toInt(), 1);
        }
    }

    // A second swipe of the same number changes nothing in CHRY.
    void repeatStoresNothing() {
        d->Start(1);
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(d->Station(), kSuccess);
        const QString first = rowOf(QStringLiteral("1001"));
        const QString state = desk::ChryState(server);
        // The status line is cleared so that kRepeat, when it shows, is known to have been set by
        // the second swipe.
        d->Child<QLabel>("lblStation")->setText(QString());
        // Over one second passes, so an update made again would store a later QdTime and rowOf
        // would differ.
        QTest::qSleep(1100);  // a second update would store a later time
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(d->Station(), kRepeat);
        QCOMPARE(rowOf(QStringLiteral("1001")), first);
        // The whole CHRY snapshot must stay the same, not only the row of 1001.
        QCOMPARE(desk::ChryState(server), state);
        // Only the first check-in asked for the sound.
        QCOMPARE(sounds->played.size(), 1);
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
        QCOMPARE(boxes->count(), 0);
    }

    // After Stop the desk keeps checking in against the meeting last started.
    void afterStopLastMeeting() {
        d->Start(1);
        d->Stop();
        // Choosing another meeting does nothing before the next start.
        auto* combo = d->Child<QComboBox>("cbbMeeting");
        // Meeting 3 is chosen in the combo but not started.
        combo->setCurrentIndex(combo->findData(3));
        // 1002 still goes into meeting 1; the global still reads "1".
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(d->Station(), kSuccess);
        QVERIFY(rowOf(QStringLiteral("1002")).startsWith(QLatin1String("1|")));
        QCOMPARE(sounds->played.size(), 1);
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("1"));
        // 2001 attends meeting 3 only, so it is refused while meeting 1 is in force, and its
        // meeting-3 row stays unchecked.
        d->Enter(QStringLiteral("2001"));
        QCOMPARE(boxes->last().text, kNotAttendee);
        QVERIFY(rowOf(QStringLiteral("2001"), 3).startsWith(QLatin1String("0|")));
    }

    // The badge before check-in, by the settings switch and the badge module's answer.
    void badgeFirst_data() {
        // How the switch is set up: 0 leaves the global null, 1 installs it off, 2 installs it on.
        QTest::addColumn<int>("switchState");  // 0 no settings object, 1 off, 2 on
        // Which Badges fixture is installed: none, one that answers False, or one that answers
        // True.
        QTest::addColumn<int>("module");       // 0 missing, 1 answers False, 2 answers True
        QTest::addColumn<bool>("checkedIn");
        QTest::addColumn<bool>("opened");
        // With no settings object, or with the switch off, the badge module is never opened and
        // the check-in goes ahead.
        QTest::newRow("no settings row") << 0 << 2 << true << false;
        QTest::newRow("switch off") << 1 << 2 << true << false;
        QTest::newRow("switch off, no badge module") << 1 << 0 << true << false;
        // Switch on and no badge module: nothing is opened, no box is shown, and the check-in is
        // not made.
        QTest::newRow("switch on, no badge module") << 2 << 0 << false << false;
        // Switch on: the module is opened and its answer decides the check-in, False blocking it
        // and True letting it through.
        QTest::newRow("switch on, not printed") << 2 << 1 << false << true;
        QTest::newRow("switch on, printed") << 2 << 2 << true << true;
    }

    // The same swipe of 1002 in every row; only the switch and the module differ.
    void badgeFirst() {
        QFETCH(int, switchState);
        QFETCH(int, module);
        QFETCH(bool, checkedIn);
        QFETCH(bool, opened);
        if (switchState > 0)
            setSwitch(switchState == 2);
        if (module > 0)
            QVERIFY(desk::InstallFixture(QStringLiteral("Badges"), module == 2));
        d->Start(1);
        // A known status text, so rows without a check-in can show it left untouched.
        d->Child<QLabel>("lblStation")->setText(QStringLiteral("先前的状态"));
        // Focus is moved away, so the check at the end shows the desk giving it back.
        focusElsewhere();
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(boxes->count(), 0);
        // Goods handed to the module, in order: mode, the DataId global, then the swiped number.
        QCOMPARE(desk::FixtureGoods("Badges"),
                 opened ? QStringLiteral("mode=1;DatabaseId=kelt;CardId=1002") : QString());
        // "mode" is an Integer goods (a text "1" would read as 0, print only), all going in.
        QCOMPARE(desk::FixtureGoodsTypes("Badges"),
                 opened ? QStringLiteral("mode:3/1;DatabaseId:1/1;CardId:1/1") : QString());
        // The module's form is gone once the desk returns.
        QVERIFY(!desk::StandInFormAlive("Badges"));
        QCOMPARE(rowOf(QStringLiteral("1002")).startsWith(QLatin1String("1|")), checkedIn);
        QCOMPARE(d->Station(), checkedIn ? kSuccess : QStringLiteral("先前的状态"));
        QCOMPARE(sounds->played.size(), checkedIn ? 1 : 0);
        // The card box is emptied whether or not the check-in happened.
        QCOMPARE(d->CardBox()->text(), QString());
        // A modal module took the activation; the card box is the focus its window returns to.
        QCOMPARE(d->Form()->window()->focusWidget(), d->CardBox());
        QCOMPARE(d->Counts(), checkedIn ? QStringLiteral("5/2/3") : QStringLiteral("5/1/4"));
    }

    // A badge module whose display raises: reported by the application, no check-in, the card
    // box put right, and its form freed before its library is unloaded; the desk goes on.
    void badgeModuleRaises() {
        // Switch on and a fixture whose display raises, so the badge step fails outright.
        setSwitch(true);
        QVERIFY(desk::InstallFixture(QStringLiteral("Badges"), "raise"));
        d->Start(1);
        d->Child<QLabel>("lblStation")->setText(QStringLiteral("先前的状态"));
        focusElsewhere();
        d->Enter(QStringLiteral("1002"));
        // The application reports the failure in one Error box with the fixture's message.
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().icon, MsgIcon::Error);
        QCOMPARE(boxes->last().text, QStringLiteral("Badges could not be shown"));
        // The goods were still handed over before the display raised.
        QCOMPARE(desk::FixtureGoods("Badges"),
                 QStringLiteral("mode=1;DatabaseId=kelt;CardId=1002"));
        QVERIFY(!desk::StandInFormAlive("Badges"));
        // Nothing was stored; the row keeps IsQd 0 and a NULL time.
        QCOMPARE(rowOf(QStringLiteral("1002")), QStringLiteral("0|-"));
        QCOMPARE(d->Station(), QStringLiteral("先前的状态"));
        QCOMPARE(sounds->played.size(), 0);
        QCOMPARE(d->CardBox()->text(), QString());
        QTRY_VERIFY(d->CardBox()->hasFocus());
        // The raising fixture is replaced by one answering True, and the same number then checks
        // in.
        QVERIFY(desk::InstallFixture(QStringLiteral("Badges"), true));
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(d->Station(), kSuccess);
        QVERIFY(rowOf(QStringLiteral("1002")).startsWith(QLatin1String("1|")));
        QVERIFY(!desk::StandInFormAlive("Badges"));
    }

    // An update that the database refuses (a trigger aborts every update of CHRY): the check-in
    // says nothing of its own but reads the list and counts again; the undo says it failed and
    // reads nothing; DirectSign shows no "done" box and reads again.
    void updateFails_data() {
        // action picks check-in by Return, undo by btn4, or DirectSign by invoke; box and counts
        // are what each path should show.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("counts");
        // "5/3/2" comes from the 7'7 row changed behind the desk's back: a path that reads again
        // picks it up even though its own update failed.
        QTest::newRow("check-in") << "check-in" << QString() << "5/3/2";
        // Undo shows its own failure box and reads nothing, so the counts keep the earlier
        // "5/2/3".
        QTest::newRow("undo") << "undo"
                              << "对不起，撤销签到失败，请稍后再试！"
                              << "5/2/3";
        QTest::newRow("direct") << "direct" << QString() << "5/3/2";
    }

    // The update runs into a trigger that aborts every CHRY update; the checks show which paths
    // read again afterwards.
    void updateFails() {
        QFETCH(QString, action);
        QFETCH(QString, box);
        QFETCH(QString, counts);
        d->Start(1);
        // 1002 is checked in while updates still work, giving undo a row and giving the one
        // expected sound.
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
        d->Child<QLabel>("lblStation")->setText(QStringLiteral("先前的状态"));
        // A change behind the desk's back shows only when the desk reads again.
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='7''7'")));
        // From here on every UPDATE of CHRY aborts; cleanup drops the trigger.
        QVERIFY(
            server.Exec(QStringLiteral("CREATE TRIGGER chryLocked BEFORE UPDATE ON CHRY "
                                       "BEGIN SELECT RAISE(ABORT,'locked'); END")));
        // The snapshot is taken after the trigger exists, so the final comparison shows that no
        // update got through.
        const QString state = desk::ChryState(server);
        boxes->clear();
        if (action == QLatin1String("check-in")) {
            focusElsewhere();
            d->Enter(QStringLiteral("1001"));
            QCOMPARE(d->CardBox()->text(), QString());
            QTRY_VERIFY(d->CardBox()->hasFocus());
        } else if (action == QLatin1String("undo")) {
            d->ChooseItem("rg1", QStringLiteral("详细信息"));
            // The report view is chosen first, so the row index found for 1002 selects it.
            d->Select({d->RowOf(QStringLiteral("1002"))});
            QTest::mouseClick(d->Child<QPushButton>("btn4"), Qt::LeftButton);
        } else {
            // DirectSign is reached through the meta-object, not a control.
            QVERIFY(d->Invoke("DirectSign", Q_ARG(QString, QStringLiteral("1001"))));
        }
        QCOMPARE(boxes->count(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            QCOMPARE(boxes->last().text, box);
            QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes->last().icon, MsgIcon::Information);
            QCOMPARE(boxes->last().buttons, MsgButtons::OK);
        }
        // CHRY is unchanged for all three actions.
        QCOMPARE(desk::ChryState(server), state);
        // None of the paths writes the status line when its update fails.
        QCOMPARE(d->Station(), QStringLiteral("先前的状态"));
        QCOMPARE(sounds->played.size(), 1);  // the check-in of 1002 only
        QCOMPARE(d->Counts(), counts);
    }

    // A step after the update that raises (here: the sound file cannot be played) is reported
    // by the application; the check-in stays stored and the card box is still put right.
    void laterStepRaises() {
        // The recorder is told to fail the play request, which happens after the check-in is
        // stored.
        sounds->answer = false;
        d->Start(1);
        focusElsewhere();
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().icon, MsgIcon::Error);
        // The Error box names the sound file.
        QVERIFY2(boxes->last().text.contains(QLatin1String("qdcg.wav")),
                 qPrintable(boxes->last().text));
        // The check-in stays stored although a later step failed.
        QVERIFY(rowOf(QStringLiteral("1001")).startsWith(QLatin1String("1|")));
        QCOMPARE(d->Station(), kSuccess);
        QCOMPARE(d->CardBox()->text(), QString());
        QTRY_VERIFY(d->CardBox()->hasFocus());
        // And the desk goes on.
        sounds->answer = true;
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(sounds->played.size(), 2);
        // Both 1001 and 1002 are counted as checked in.
        QCOMPARE(d->Counts(), QStringLiteral("5/3/2"));
    }

    // The list is emptied and refilled with its updates held, so a check-in redraws it once.
    void refillDrawsOnce_data() {
        // Two styles with different views: the report view and the icon view.
        QTest::addColumn<QString>("style");
        QTest::newRow("report") << "详细信息";
        QTest::newRow("large icons") << "大图标";
    }

    // A check-in must cause exactly one repaint of the viewport, none of them while the rule runs.
    void refillDrawsOnce() {
        QFETCH(QString, style);
        d->Start(1);
        // The list style is chosen first, so choosing the case's style is a real switch.
        d->ChooseItem("rg1", QStringLiteral("列表样式"));
        d->ChooseItem("rg1", style);
        QWidget* viewport = d->View()->viewport();
        // Counts Paint events on the viewport and returns false, so painting still happens.
        struct Counter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } counter;
        // Paints already pending from the style switch land before the filter is installed.
        QTest::qWait(50);
        viewport->installEventFilter(&counter);
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(d->Station(), kSuccess);
        // Right after Enter returns, no paint has reached the viewport yet.
        QCOMPARE(counter.paints, 0);  // nothing drawn while the rule ran
        // QTRY_COMPARE waits for the one paint that redraws the refilled list.
        QTRY_COMPARE(counter.paints, 1);
        // After a further 100 ms there is still only one paint, so the list was not redrawn row by
        // row.
        QTest::qWait(100);
        QCOMPARE(counter.paints, 1);
        // Removed while counter, a local object, still exists.
        viewport->removeEventFilter(&counter);
    }

    // Keys other than Return edit the card box normally and run no rule.
    void otherKeysReachTheBox() {
        d->Start(1);
        QTest::keyClicks(d->CardBox(), QStringLiteral("12ab"));
        QCOMPARE(d->CardBox()->text(), QStringLiteral("12ab"));
        QTest::keyClick(d->CardBox(), Qt::Key_Backspace);
        QCOMPARE(d->CardBox()->text(), QStringLiteral("12a"));
        QCOMPARE(boxes->count(), 0);
    }

    // The counts read CHRY alone: the row of a deleted attendee counts, but the list joins
    // Employee and Department and leaves it out; a row not taking part is neither.
    void countsAndList() {
        // Counts read CHRY alone, while the list joins Employee and Department.
        d->Start(1);
        // "5/1/4": five taking-part rows in meeting 1, of which one (1003) is checked in.
        QCOMPARE(d->Counts(), QStringLiteral("5/1/4"));
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        QCOMPARE(d->View()->objectName(), QStringLiteral("lv1Report"));
        // Four rows: 1004 has no Employee row and 1005 does not take part, so neither is listed.
        QCOMPARE(d->Rows()->rowCount(), 4);
        QCOMPARE(d->Caption(0), QStringLiteral("1003"));  // checked in first, the others after
        // Rows not checked in have no fixed order, so they are sorted before comparing.
        QStringList rest = d->Captions().mid(1);
        rest.sort();
        QCOMPARE(rest, (QStringList{QStringLiteral("1001"), QStringLiteral("1002"),
                                    QStringLiteral("7'7")}));
        QCOMPARE(d->Cell(0, 1), QStringLiteral("教师"));
        QCOMPARE(d->Cell(0, 2), QStringLiteral("王五"));
        QCOMPARE(d->Cell(0, 3), QStringLiteral("13800000003"));
        QCOMPARE(d->Cell(0, 4), QStringLiteral("丙公司"));
        QCOMPARE(d->Cell(0, 5), kCheckedInTime);
        const int row = d->RowOf(QStringLiteral("1001"));
        // A row not checked in has an empty time cell.
        QCOMPARE(d->Cell(row, 5), QString());
        // A deleted category hides its attendees from the list, not from the counts.
        QVERIFY(server.Exec(QStringLiteral("update Employee set DepId=9 where CardId='1002'")));
        // Switching the filter away and back makes the desk read the list again.
        d->ChooseItem("rg2", QStringLiteral("只显示签到"));
        d->ChooseItem("rg2", QStringLiteral("显示全部"));
        // 1002 drops out of the list while the counts keep it.
        QCOMPARE(d->Rows()->rowCount(), 3);
        QCOMPARE(d->RowOf(QStringLiteral("1002")), -1);
    }

    // What the operator sees for a number whose meeting row does not take part (ISCH 0): it
    // passes the membership test, is neither counted nor listed, and is refused with a box of
    // its own before any badge is printed.
    void notTakingPart() {
        // Switch on and a badge module that answers True, so a badge would be printed if the
        // refusal came after it.
        setSwitch(true);
        QVERIFY(desk::InstallFixture(QStringLiteral("Badges"), true));
        d->Start(1);
        bool member = false;
        // IsChry is called directly and reports membership even for a row that does not take part.
        QVERIFY(d->Invoke("IsChry", Q_RETURN_ARG(bool, member),
                          Q_ARG(QString, QStringLiteral("1005"))));
        QVERIFY(member);
        QCOMPARE(d->RowOf(QStringLiteral("1005")), -1);
        d->Enter(QStringLiteral("1005"));
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, kNotTakingPart);
        // No goods reached the badge module, so the refusal came first.
        QCOMPARE(desk::FixtureGoods("Badges"), QString());
        QCOMPARE(rowOf(QStringLiteral("1005")), QStringLiteral("0|-"));
        QCOMPARE(d->Counts(), QStringLiteral("5/1/4"));
        // The status line stays empty, but focus still returns to the card box.
        QCOMPARE(d->Station(), QString());
        QTRY_VERIFY(d->CardBox()->hasFocus());
    }

    // Each style with its view name, the captions of 1003 (checked in) and 1001 (waiting), and the
    // picture index of 1003.
    void captions_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("checkedIn");  // the caption of 1003
        QTest::addColumn<QString>("waiting");    // the caption of 1001
        QTest::addColumn<int>("picture");        // picture index of 1003; 1001's follows
        // The carriage return that separates parts of a caption.
        const QString cr(QChar(13));
        const QString t = kCheckedInTime;
        QTest::newRow("report") << "详细信息"
                                << "lv1Report"
                                << "1003"
                                << "1001" << 0;
        // The number padded with carriage returns to 12 bytes, "(王五)" (6 bytes) with blanks to
        // 18, the time with blanks to 25.
        QTest::newRow("list") << "列表样式"
                              << "lv1Icons"
                              << cr.repeated(8) + "1003" + QString(12, ' ') + "(王五)" +
                                     QString(6, ' ') + t
                              << cr.repeated(8) + "1001" + QString(12, ' ') + "(张三)" +
                                     QString(25, ' ')
                              << 0;
        // Large icons: number(name), a carriage return, then the time; 1003 gets picture 1 and
        // 1001 picture 2.
        QTest::newRow("large icons") << "大图标"
                                     << "lv1Icons"
                                     << "1003(王五)" + cr + t << "1001(张三)" + cr << 1;
        // Small icons: number(name) followed directly by the time, with no carriage return.
        QTest::newRow("small icons") << "小图标"
                                     << "lv1Icons"
                                     << "1003(王五)" + t << "1001(张三)" << 0;
    }

    // Same seeded rows in every style; only the caption form and the pictures change.
    void captions() {
        QFETCH(QString, style);
        QFETCH(QString, view);
        QFETCH(QString, checkedIn);
        QFETCH(QString, waiting);
        QFETCH(int, picture);
        d->Start(1);
        // Another style is chosen first, so the case's style is always reached by a switch.
        d->ChooseItem("rg1", style == QLatin1String("详细信息") ? QStringLiteral("小图标")
                                                                : QStringLiteral("详细信息"));
        d->ChooseItem("rg1", style);
        QCOMPARE(d->View()->objectName(), view);
        QCOMPARE(d->Caption(0), checkedIn);
        const int row = d->RowOf(QStringLiteral("1001"));
        // 1001 comes after the checked-in 1003, hence a row above 0.
        QVERIFY(row > 0);
        QCOMPARE(d->Caption(row), waiting);
        QCOMPARE(d->Rows()->index(0, 0).data(Qt::UserRole).toInt(), picture);
        // With picture 1 for the checked-in row the waiting row gets 2; in other styles both get
        // 0.
        QCOMPARE(d->Rows()->index(row, 0).data(Qt::UserRole).toInt(), picture == 1 ? 2 : 0);
        // Pictures show in the large-icon style alone: 128 x 128 with a transparent corner.
        const QVariant decoration = d->Rows()->index(0, 0).data(Qt::DecorationRole);
        // Only large icons carry a picture: 128 x 128, a transparent corner, an opaque point
        // inside, and different images for checked-in and waiting rows.
        if (picture == 1) {
            const QImage image = decoration.value<QPixmap>().toImage();
            QCOMPARE(image.size(), QSize(128, 128));
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QVERIFY(qAlpha(image.pixel(56, 30)) > 0);
            QVERIFY(image !=
                    d->Rows()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage());
        } else {
            // Other styles give no decoration at all.
            QVERIFY(!decoration.isValid());
        }
        // The sub-items are the same in every style.
        QCOMPARE(d->Cell(0, 2), QStringLiteral("王五"));
        QCOMPARE(d->Cell(0, 5), kCheckedInTime);
    }

    // A name, a number or a time longer than its width is kept whole.
    void listStyleLongTexts() {
        // A name of 18 bytes, counted as the captions_data comment counts them, fills its field
        // exactly.
        QVERIFY(server.Exec(
            QStringLiteral("update Employee set Name='欧阳修文忠公集八' where CardId='1003'")));
        // The number is changed in both tables so the 13-digit number still joins its CHRY row.
        QVERIFY(server.Exec(
            QStringLiteral("update Employee set CardId='1234567890123' where CardId='1001'")));
        QVERIFY(server.Exec(
            QStringLiteral("update CHRY set CardId='1234567890123' where CardId='1001'")));
        d->Start(1);
        d->ChooseItem("rg1", QStringLiteral("列表样式"));
        // The name fills its 18 bytes, so no blanks come before it; the time still gets 6 blanks
        // to reach 25.
        QCOMPARE(d->Caption(0), QString(QChar(13)).repeated(8) +
                                    QStringLiteral("1003(欧阳修文忠公集八)") +
                                    QString(6, QLatin1Char(' ')) + kCheckedInTime);
        const int row = d->RowOf(QStringLiteral("1234567890123"));
        // 13 digits exceed the 12 of the field, so no carriage returns come before the number; the
        // name and empty time are padded as usual.
        QCOMPARE(d->Caption(row), QStringLiteral("1234567890123") + QString(12, QLatin1Char(' ')) +
                                      QStringLiteral("(张三)") + QString(25, QLatin1Char(' ')));
    }

    // The same seed under each of the three filters of rg2.
    void filters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("all") << "显示全部" << QStringList{"1001", "1002", "1003", "1004", "7'7"};
        // Checked in, latest first: 1003 at kCheckedInTime comes before 1004 at midnight of the
        // day before.
        QTest::newRow("checked in") << "只显示签到" << QStringList{"1003", "1004"};
        QTest::newRow("not checked in") << "只显示未签到" << QStringList{"1001", "1002", "7'7"};
    }

    // Counts ignore the filter; only the list changes.
    void filters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, numbers);
        // 1004's attendee comes back for this case, checked in.
        QVERIFY(server.Exec(
            QStringLiteral("insert into Employee(CardId,DepId,Name) values('1004',1,'孙八')")));
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-01 00:00:00' where CardId='1004'")));
        d->Start(1);
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        d->ChooseItem("rg2", filter);
        QStringList shown = d->Captions();
        // Only the checked-in list has a fixed order; the others are sorted first.
        if (filter != QLatin1String("只显示签到"))
            shown.sort();
        QCOMPARE(shown, numbers);  // checked in: the latest first
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
    }

    // Which table is renamed away, the box expected, and the counts left on screen.
    void readFailures_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("counts");
        // The meeting list is read at open; this row returns before its counts are used.
        QTest::newRow("meeting list") << "Meeting"
                                      << "读取会议资料失败，请稍候再试！"
                                      << "";
        // CHRY renamed: the counts cannot be read and stay "0/0/0".
        QTest::newRow("counts") << "CHRY"
                                << "读取参会人员数据失败，请稍候再试！"
                                << "0/0/0";
        // Department renamed: counts read fine, but the joined list fails and stays empty.
        QTest::newRow("list") << "Department"
                              << "读取签到顾客数据失败，请稍候再试！"
                              << "5/1/4";
    }

    // Each case renames a table away just for the read it targets, then puts it back.
    void readFailures() {
        QFETCH(QString, table);
        QFETCH(QString, box);
        QFETCH(QString, counts);
        // %1 fills both places in the statement, so the table becomes table + "Away" and back.
        const QString away = QStringLiteral("ALTER TABLE %1 RENAME TO %1Away").arg(table);
        const QString back = QStringLiteral("ALTER TABLE %1Away RENAME TO %1").arg(table);
        // The meeting list is read only when the desk opens, so the rename has to bracket a close
        // and open.
        if (table == QLatin1String("Meeting")) {
            d->Close();
            QVERIFY(server.Exec(away));
            open();
            // The table is back before the checks, so later cases and cleanup see it.
            QVERIFY(server.Exec(back));
            // One box from the open, and the combo stays empty.
            QCOMPARE(boxes->count(), 1);
            QCOMPARE(boxes->last().text, box);
            QCOMPARE(d->Child<QComboBox>("cbbMeeting")->count(), 0);
            return;
        }
        // The table is renamed only around Start, which reads counts and list.
        QVERIFY(server.Exec(away));
        d->Start(1);
        QVERIFY(server.Exec(back));
        // At least one box; only the first one is checked.
        QVERIFY(boxes->count() >= 1);
        QCOMPARE(boxes->boxes().first().text, box);
        QCOMPARE(boxes->boxes().first().caption, QStringLiteral("提示"));
        QCOMPARE(d->Counts(), counts);
        QCOMPARE(d->Rows()->rowCount(), 0);
    }

    // Undo from the first selected row, in every style.
    void undo_data() {
        // The style, the numbers whose rows are selected, the box expected, and the number undone.
        QTest::addColumn<QString>("style");
        QTest::addColumn<QStringList>("select");  // numbers of the rows to select
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("undone");
        // Without a selection, and for a row not checked in, only a box is shown and nothing
        // changes.
        QTest::newRow("no selection")
            << "详细信息" << QStringList{} << "对不起，请先选择需要撤销签到的签到人员！"
            << "";
        QTest::newRow("not checked in")
            << "详细信息" << QStringList{"1001"} << "对不起，该参会人员还未签到不能撤销！"
            << "";
        QTest::newRow("report") << "详细信息" << QStringList{"1003"} << "撤销签到成功！"
                                << "1003";
        QTest::newRow("list") << "列表样式" << QStringList{"1003"} << "撤销签到成功！"
                              << "1003";
        QTest::newRow("large icons") << "大图标" << QStringList{"1003"} << "撤销签到成功！"
                                     << "1003";
        QTest::newRow("small icons") << "小图标" << QStringList{"1003"} << "撤销签到成功！"
                                     << "1003";
        QTest::newRow("quote, list") << "列表样式" << QStringList{"7'7"} << "撤销签到成功！"
                                     << "7'7";
        // 7'7 is checked in last, so it comes first in the list whatever the order of selection.
        QTest::newRow("several") << "详细信息" << QStringList{"1003", "7'7"} << "撤销签到成功！"
                                 << "7'7";
        QTest::newRow("several, icons")
            << "小图标" << QStringList{"1003", "7'7"} << "撤销签到成功！"
            << "7'7";
    }

    // 7'7 is checked in first, giving two checked-in rows to choose from.
    void undo() {
        QFETCH(QString, style);
        QFETCH(QStringList, select);
        QFETCH(QString, box);
        QFETCH(QString, undone);
        d->Start(1);
        d->Enter(QStringLiteral("7'7"));
        QCOMPARE(d->Station(), kSuccess);
        // The report view is chosen first, so the case's style is always reached by a switch.
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        d->ChooseItem("rg1", style);
        QList<int> rows;
        for (const QString& number : select) {
            // Every number to select must be listed.
            rows << d->RowOf(number);
            QVERIFY(rows.last() >= 0);
        }
        d->Select(rows);
        const QString before = desk::ChryState(server);
        boxes->clear();
        QTest::mouseClick(d->Child<QPushButton>("btn4"), Qt::LeftButton);
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, box);
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(boxes->last().icon, MsgIcon::Information);
        QCOMPARE(boxes->last().buttons, MsgButtons::OK);
        // When nothing is undone, CHRY and the counts stay as after the 7'7 check-in.
        if (undone.isEmpty()) {
            QCOMPARE(desk::ChryState(server), before);
            QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
            return;
        }
        // The undone row reads "0|-": flag and time are both cleared.
        QCOMPARE(rowOf(undone), QStringLiteral("0|-"));
        // The other checked-in row keeps its check-in.
        for (const QString& number : {QStringLiteral("1003"), QStringLiteral("7'7")})
            if (number != undone)
                QVERIFY(rowOf(number).startsWith(QLatin1String("1|")));
        QCOMPARE(d->Counts(), QStringLiteral("5/1/4"));
        // The list was read again: the undone row is no longer at the top.
        QVERIFY(d->RowOf(undone) > 0);  // refreshed: no longer first
    }

    // Undo resets every row of the number in the meeting, whatever its attending flag.
    void undoEveryRow() {
        // A second row for 1003 in meeting 1, not taking part but checked in.
        QVERIFY(
            server.Exec(QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) "
                                       "values('1003',1,0,1,'2024-01-01 00:00:00')")));
        d->Start(1);
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        d->Select({d->RowOf(QStringLiteral("1003"))});
        QTest::mouseClick(d->Child<QPushButton>("btn4"), Qt::LeftButton);
        QCOMPARE(boxes->last().text, QStringLiteral("撤销签到成功！"));
        // Both rows of 1003 end up with IsQd 0 and a NULL time.
        QCOMPARE(
            server
                .Scalar(QStringLiteral(
                    "select count(*) from CHRY where CardId='1003' and IsQd=0 and QdTime is null"))
                .toInt(),
            2);
    }

    // Intake fixture: missing, answering False, or answering True.
    void enrol_data() {
        QTest::addColumn<int>("module");  // 0 missing, 1 answers False, 2 answers True
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("no intake module") << 0 << false;
        QTest::newRow("cancelled") << 1 << false;
        QTest::newRow("enrolled") << 2 << true;
    }

    // btn3 opens the intake module; only a True answer makes the desk read again.
    void enrol() {
        QFETCH(int, module);
        QFETCH(bool, refreshed);
        if (module > 0)
            QVERIFY(desk::InstallFixture(QStringLiteral("Intake"), module == 2));
        d->Start(1);
        // A change behind the desk's back shows only when the desk reads again.
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1002'")));
        // With no intake module the click shows no box and changes nothing.
        QTest::mouseClick(d->Child<QPushButton>("btn3"), Qt::LeftButton);
        QCOMPARE(boxes->count(), 0);
        // Intake gets DatabaseId and then mode=3, no number.
        QCOMPARE(desk::FixtureGoods("Intake"),
                 module > 0 ? QStringLiteral("DatabaseId=kelt;mode=3") : QString());
        QCOMPARE(desk::FixtureGoodsTypes("Intake"),
                 module > 0 ? QStringLiteral("DatabaseId:1/1;mode:3/1") : QString());
        QCOMPARE(d->Counts(), refreshed ? QStringLiteral("5/2/3") : QStringLiteral("5/1/4"));
        QCOMPARE(d->Caption(0).startsWith(QLatin1String("1002(")), refreshed);
    }

    // The number handed to DirectSign, and whether a "done" box is expected.
    void directSign_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("done");
        QTest::newRow("attendee") << "1002" << true;
        // A number already checked in is checked in again with a new time.
        QTest::newRow("checked in already") << "1003" << true;
        QTest::newRow("not taking part") << "1005" << false;  // no row changes: no "done" box
        QTest::newRow("not on list") << "9999" << false;
    }

    // Check-in without membership, repeat or badge step.
    void directSign() {
        QFETCH(QString, number);
        QFETCH(bool, done);
        setSwitch(true);
        d->Start(1);
        // 1001 is checked in behind the desk's back, so any reread shows it in the counts.
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1001'")));
        QVERIFY(d->Invoke("DirectSign", Q_ARG(QString, number)));
        QCOMPARE(boxes->count(), done ? 1 : 0);
        if (done) {
            QCOMPARE(boxes->last().text, QStringLiteral("签到完成！"));
            QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes->last().icon, MsgIcon::None);
            QCOMPARE(boxes->last().buttons, MsgButtons::OK);
            QVERIFY(rowOf(number).startsWith(QLatin1String("1|")));
            // The stored time differs from the seeded kCheckedInTime, so 1003 was stamped again.
            QVERIFY(rowOf(number) != QStringLiteral("1|") + kCheckedInTime);
        }
        // Refreshed in any case.
        QCOMPARE(d->Counts(), done && number == QLatin1String("1002") ? QStringLiteral("5/3/2")
                                                                      : QStringLiteral("5/2/3"));
        QCOMPARE(sounds->played.size(), 0);
        QCOMPARE(d->Station(), QString());
    }

    // SnapCheck fixture: missing, answering False, or answering True.
    void snapCheck_data() {
        QTest::addColumn<int>("module");
        QTest::newRow("no module") << 0;
        QTest::newRow("cancelled") << 1;
        QTest::newRow("checked in") << 2;
    }

    // SnapCheck hands the number to its module; only a True answer shows the Warning box and reads
    // again.
    void snapCheck() {
        QFETCH(int, module);
        if (module > 0)
            QVERIFY(desk::InstallFixture(QStringLiteral("SnapCheck"), module == 2));
        d->Start(1);
        // Changed behind the desk's back, so the counts show whether a reread happened.
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1001'")));
        QVERIFY(d->Invoke("SnapCheck", Q_ARG(QString, QStringLiteral("1001"))));
        // This module gets the number as CardNo, not CardId.
        QCOMPARE(desk::FixtureGoods("SnapCheck"),
                 module > 0 ? QStringLiteral("DatabaseId=kelt;CardNo=1001") : QString());
        QCOMPARE(desk::FixtureGoodsTypes("SnapCheck"),
                 module > 0 ? QStringLiteral("DatabaseId:1/1;CardNo:1/1") : QString());
        QCOMPARE(boxes->count(), module == 2 ? 1 : 0);
        if (module == 2) {
            QCOMPARE(boxes->last().text, QStringLiteral("签到完成！"));
            QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes->last().icon, MsgIcon::Warning);
            QCOMPARE(boxes->last().buttons, MsgButtons::OK);
        }
        // "5/2/3" only when the module answered True and the desk read again.
        QCOMPARE(d->Counts(), module == 2 ? QStringLiteral("5/2/3") : QStringLiteral("5/1/4"));
    }

    // PrintCard needs no start: it answers False while no badge module is installed and True once
    // one answering True is.
    void printCardAnswers() {
        // Starts at true, so a false afterwards is the value PrintCard returned.
        bool printed = true;
        QVERIFY(d->Invoke("PrintCard", Q_RETURN_ARG(bool, printed),
                          Q_ARG(QString, QStringLiteral("1001"))));
        QVERIFY(!printed);
        QVERIFY(desk::InstallFixture(QStringLiteral("Badges"), true));
        QVERIFY(d->Invoke("PrintCard", Q_RETURN_ARG(bool, printed),
                          Q_ARG(QString, QStringLiteral("1001"))));
        QVERIFY(printed);
        QCOMPARE(desk::FixtureGoods("Badges"),
                 QStringLiteral("mode=1;DatabaseId=kelt;CardId=1001"));
    }
};

// Creates the application object and runs the slots in declaration order.
QTEST_MAIN(TestSwipe)
#include "test_swipe.moc"
