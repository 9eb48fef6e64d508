// The card check-in desk (module Swipe) docked against a real qbnode: its screen, the meetings
// it offers, start and stop, and the card box before any check-in.
#include "SwipeDeskTest.h"

using namespace swipe;

// Each slot checks the database through server and the recorded message boxes through boxes, both
// inherited from SwipeDeskTest along with d and sounds.
class TestSwipeDesk : public SwipeDeskTest {
    Q_OBJECT

private slots:
    // Checks the desk as first shown, before any start: every named control exists, the buttons
    // carry their captions, only the start button is enabled, and the status line and counts are
    // blank.
    void controlsAndMeetingList() {
        QWidget* form = d->Form();
        QCOMPARE(form->windowTitle(), QStringLiteral("人员签到"));
        // Each missing control fails with its own object name as the message, so a renamed widget
        // in the form shows which one is gone.
        for (const char* name :
             {"pnl1",     "pnl2",      "lbl4",      "cbbMeeting", "lbl5", "edtCardNo", "lblStation",
              "btn1",     "btn2",      "btn3",      "btn4",       "lbl1", "lbl2",      "lbl3",
              "lblTotal", "lblIsSign", "lblNoSign", "rg1",        "rg2",  "lv1"})
            QVERIFY2(form->findChild<QWidget*>(QLatin1String(name)), name);
        QCOMPARE(d->Find<QLabel>("pnl1")->text(), QStringLiteral("活动主题："));
        QCOMPARE(d->Find<QPushButton>("btn1")->text(), QStringLiteral("开始签到"));
        QCOMPARE(d->Find<QPushButton>("btn2")->text(), QStringLiteral("结束签到"));
        QCOMPARE(d->Find<QPushButton>("btn3")->text(), QStringLiteral("录入人员"));
        QCOMPARE(d->Find<QPushButton>("btn4")->text(), QStringLiteral("撤销签到"));
        QVERIFY(d->Find<QPushButton>("btn1")->isEnabled());
        QVERIFY(!d->Find<QPushButton>("btn2")->isEnabled());
        QCOMPARE(d->Station(), QString());
        QCOMPARE(d->Counts(), QStringLiteral("0/0/0"));
        // The ended meeting is not offered; newest ID first, the first one chosen.
        auto* combo = d->Find<QComboBox>("cbbMeeting");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("新会"));
        // The item data carries the meeting ID, which later tests pick meetings by through
        // findData; the text is only the title.
        QCOMPARE(combo->itemData(0).toInt(), 3);
        QCOMPARE(combo->itemText(1), QStringLiteral("年会"));
        QCOMPARE(combo->currentIndex(), 0);
        // The list stays empty, in the report style, until the first start.
        QCOMPARE(d->Rows()->rowCount(), 0);
        // The object name marks the style: lv1Report for the report style, lv1Icons for the other
        // three.
        QCOMPARE(d->View()->objectName(), QStringLiteral("lv1Report"));
        QStringList headers;
        for (int c = 0; c < d->Rows()->columnCount(); ++c)
            headers << d->Rows()->headerData(c, Qt::Horizontal).toString();
        // The six headers are compared in order, so moving a column breaks this and the column
        // indices that Cell is given in the list tests.
        QCOMPARE(headers, (QStringList{QStringLiteral("编号"), QStringLiteral("所属类别"),
                                       QStringLiteral("姓名"), QStringLiteral("联系电话"),
                                       QStringLiteral("所在单位"), QStringLiteral("签到时间")}));
        QCOMPARE(boxes->count(), 0);
    }

    // Starting meeting 3 sets the title line and the global MeetingId, reads counts and rows, and
    // swaps which of btn1 and btn2 is enabled; stopping swaps them back.
    void startAndStop() {
        d->Start(3);
        QCOMPARE(d->Find<QLabel>("pnl1")->text(), QStringLiteral("会议主题：新会"));
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("3"));
        // Counts read total/checked in/not checked in: meeting 3 has one attendee, 2001, not yet
        // checked in.
        QCOMPARE(d->Counts(), QStringLiteral("1/0/1"));
        // Nothing follows the carriage return because 2001 has no check-in time.
        QCOMPARE(d->Captions(),
                 QStringList{QStringLiteral("2001(陈七)") + QChar(13)});  // large icons at first
        QVERIFY(!d->Find<QPushButton>("btn1")->isEnabled());
        QVERIFY(d->Find<QPushButton>("btn2")->isEnabled());
        QTRY_VERIFY(d->CardBox()->hasFocus());
        // Stopping flips only the buttons: the counts and the listed row stay as they were.
        d->Stop();
        QVERIFY(d->Find<QPushButton>("btn1")->isEnabled());
        QVERIFY(!d->Find<QPushButton>("btn2")->isEnabled());
        QCOMPARE(d->Counts(), QStringLiteral("1/0/1"));
        QCOMPARE(d->Rows()->rowCount(), 1);
        // A second start without reopening the desk switches MeetingId and the title to meeting 1.
        d->Start(1);
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("1"));
        QCOMPARE(d->Find<QLabel>("pnl1")->text(), QStringLiteral("会议主题：年会"));
        QCOMPARE(boxes->count(), 0);
    }

    void startWithoutMeetings() {
        // The desk is closed first because the meeting list is read when it is shown; deleting
        // under an open desk would leave the old entries.
        d->Close();
        QVERIFY(server.Exec(QStringLiteral("delete from Meeting")));
        OpenDesk();
        QCOMPARE(d->Find<QComboBox>("cbbMeeting")->count(), 0);
        // With no meeting to choose, start leaves everything at rest: no title, no MeetingId, no
        // rows and no box.
        QTest::mouseClick(d->Find<QPushButton>("btn1"), Qt::LeftButton);
        QCOMPARE(d->Find<QLabel>("pnl1")->text(), QStringLiteral("活动主题："));
        QVERIFY(d->Find<QPushButton>("btn1")->isEnabled());
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QString());
        QCOMPARE(d->Rows()->rowCount(), 0);
        QCOMPARE(boxes->count(), 0);
    }

    // A meeting that ends while the desk is open stays offered and checked in against until the
    // desk is shown again; the list is read at show only.
    void meetingEndsWhileOpen() {
        d->Start(1);
        QVERIFY(
            server.Exec(QStringLiteral("update Meeting set EndTime='2000-01-01 00:00:00' "
                                       "where ID=1")));
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(d->Station(), kSuccess);
        QVERIFY(RowOf(QStringLiteral("1001")).startsWith(QLatin1String("1|")));
        // Still two entries: the combo is not read again after the meeting ended.
        QCOMPARE(d->Find<QComboBox>("cbbMeeting")->count(), 2);
        d->Close();
        // Reopening reads the list again, and the ended meeting 1 is left out, leaving only 新会.
        OpenDesk();
        auto* combo = d->Find<QComboBox>("cbbMeeting");
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->itemText(0), QStringLiteral("新会"));
    }

    void afterStopLastMeeting() {
        d->Start(1);
        d->Stop();
        // Choosing another meeting does nothing before the next start.
        auto* combo = d->Find<QComboBox>("cbbMeeting");
        combo->setCurrentIndex(combo->findData(3));
        // Though stopped, the desk still checks 1002 in against meeting 1: counts move from 5/1/4
        // to 5/2/3 and one sound is asked for.
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(d->Station(), kSuccess);
        QVERIFY(RowOf(QStringLiteral("1002")).startsWith(QLatin1String("1|")));
        QCOMPARE(sounds->played.size(), 1);
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("1"));
        // 2001 belongs to meeting 3 only, so it is refused as no attendee of meeting 1 and its row
        // read for meeting 3 stays unchecked.
        d->Enter(QStringLiteral("2001"));
        QCOMPARE(boxes->last().text, kNotAttendee);
        QVERIFY(RowOf(QStringLiteral("2001"), 3).startsWith(QLatin1String("0|")));
    }

    // Letters and Backspace edit the card box like any line edit; without Enter no rule runs and
    // no box appears.
    void otherKeysReachTheBox() {
        d->Start(1);
        QTest::keyClicks(d->CardBox(), QStringLiteral("12ab"));
        QCOMPARE(d->CardBox()->text(), QStringLiteral("12ab"));
        QTest::keyClick(d->CardBox(), Qt::Key_Backspace);
        QCOMPARE(d->CardBox()->text(), QStringLiteral("12a"));
        QCOMPARE(boxes->count(), 0);
    }
};

QTEST_MAIN(TestSwipeDesk)
#include "test_swipe_desk.moc"
