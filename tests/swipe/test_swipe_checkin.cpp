// The check-in rule of the card desk (module Swipe) against a real qbnode: numbers typed into
// edtCardNo and ended with Enter, the published DirectSign, and the rows of CHRY checked behind
// the server's back.
#include "SwipeDeskTest.h"

using namespace swipe;

namespace {
QString nowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
}  // namespace

class TestSwipeCheckin : public SwipeDeskTest {
    Q_OBJECT

private slots:
    // The check-in rule, one typed number per case.
    void checkinRule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("started");     // meeting 1 started first
        QTest::addColumn<QString>("box");      // the message box shown, or empty
        QTest::addColumn<QString>("station");  // the status line, which showed kSuccess before
        QTest::addColumn<QString>("stored");   // the number checked in, or empty
        QTest::addColumn<QString>("counts");
        QTest::addColumn<bool>("cleared");

        const QString none;
        QTest::newRow("empty") << none << true << none << kSuccess << none << "5/1/4" << false;
        QTest::newRow("all blanks")
            << "   " << true << none << kSuccess << none << "5/1/4" << false;
        QTest::newRow("before start")
            << "1001" << false << kNotAttendee << none << none << "0/0/0" << true;
        QTest::newRow("success") << "1001" << true << none << kSuccess << "1001"
                                 << "5/2/3" << true;
        QTest::newRow("surrounding blanks") << "  1002   " << true << none << kSuccess << "1002"
                                            << "5/2/3" << true;
        QTest::newRow("control characters")
            << QString(QChar(9)) + "1002" + QChar(1) << true << none << kSuccess << "1002"
            << "5/2/3" << true;
        // The Unicode blanks that input methods and pasted texts bring along.
        QTest::newRow("full-width blanks")
            << QStringLiteral("\u30001002\u3000") << true << none << kSuccess << "1002"
            << "5/2/3" << true;
        QTest::newRow("no-break space, zero-width space, byte-order mark")
            << QStringLiteral("\u00A01002\u200B\uFEFF") << true << none << kSuccess << "1002"
            << "5/2/3" << true;
        QTest::newRow("full-width blanks only") << QStringLiteral("\u3000\u3000") << true << none
                                                << kSuccess << none << "5/1/4" << false;
        QTest::newRow("quote in number") << "7'7" << true << none << kSuccess << "7'7"
                                         << "5/2/3" << true;
        QTest::newRow("not on list")
            << "9999" << true << kNotAttendee << none << none << "5/1/4" << true;
        QTest::newRow("other meeting's attendee")
            << "2001" << true << kNotAttendee << none << none << "5/1/4" << true;
        QTest::newRow("already checked in")
            << "1003" << true << none << kRepeat << none << "5/1/4" << true;
        QTest::newRow("attendee deleted") << "1004" << true << none << kSuccess << "1004"
                                          << "5/2/3" << true;
        QTest::newRow("not taking part")
            << "1005" << true << kNotTakingPart << none << none << "5/1/4" << true;
        QTest::newRow("or 1=1") << "' or 1=1 --" << true << kNotAttendee << none << none << "5/1/4"
                                << true;
        QTest::newRow("stacked update") << "1';update CHRY set IsQd=1;--" << true << kNotAttendee
                                        << none << none << "5/1/4" << true;
        QTest::newRow("10000 characters") << QString(10000, QLatin1Char('9')) << true
                                          << kNotAttendee << none << none << "5/1/4" << true;
    }

    void checkinRule() {
        QFETCH(QString, typed);
        QFETCH(bool, started);
        QFETCH(QString, box);
        QFETCH(QString, station);
        QFETCH(QString, stored);
        QFETCH(QString, counts);
        QFETCH(bool, cleared);

        if (started) {
            d->Start(1);
            d->Find<QComboBox>("cbbMeeting")->setFocus();
        }
        const QString before = otherTables();
        const QString others = othersOf(stored);
        const QString storedBefore = RowOf(stored);
        const int rowsBefore = d->Rows()->rowCount();
        boxes->clear();
        // The last number's outcome: the status line shows this number's, or nothing.
        d->Find<QLabel>("lblStation")->setText(kSuccess);

        const QString from = nowText();
        QLineEdit* card = d->CardBox();
        // Typing 10,000 keys adds nothing but time, and control keys and characters beyond ASCII
        // would not reach the text.
        const bool control = std::any_of(typed.begin(), typed.end(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() > 0x7e;
        });
        if (typed.size() > 100 || control)
            card->setText(typed);
        else
            QTest::keyClicks(card, typed);
        QCOMPARE(card->text(), typed);
        QTest::keyClick(card, Qt::Key_Return);
        const QString to = nowText();

        QCOMPARE(boxes->count(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            QCOMPARE(boxes->last().text, box);
            QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes->last().icon, MsgIcon::Information);
            QCOMPARE(boxes->last().buttons, MsgButtons::OK);
        }
        QCOMPARE(d->Station(), station);
        QCOMPARE(d->Counts(), counts);
        QCOMPARE(card->text(), cleared ? QString() : typed);
        if (cleared && box != kNotAttendee)
            QTRY_VERIFY(card->hasFocus());
        QCOMPARE(otherTables(), before);
        QCOMPARE(othersOf(stored), others);
        if (stored.isEmpty()) {
            QCOMPARE(sounds->played, QStringList());
            QCOMPARE(d->Rows()->rowCount(), rowsBefore);
            return;
        }
        // Checked in with the server's clock, in whole seconds; the list shows it first (a
        // deleted attendee excepted) and the sound was asked for.
        QVERIFY(storedBefore.startsWith(QLatin1String("0|")));
        const QString after = RowOf(stored);
        QVERIFY2(after.startsWith(QLatin1String("1|")), qPrintable(after));
        const QString time = after.mid(2);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                     .match(time)
                     .hasMatch(),
                 qPrintable(time));
        QVERIFY2(time >= from && time <= to,
                 qPrintable(from + QLatin1String(" <= ") + time + QLatin1String(" <= ") + to));
        QCOMPARE(sounds->played,
                 QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/qdcg.wav")});
        if (stored == QLatin1String("1004")) {
            QCOMPARE(d->Rows()->rowCount(), 4);
            QCOMPARE(d->RowOf(QStringLiteral("1004")), -1);
        } else {
            QVERIFY(d->Caption(0).startsWith(stored + QLatin1Char('(')));
            QVERIFY(d->Caption(0).endsWith(QChar(13) + time));
            QCOMPARE(d->Rows()->index(0, 0).data(Qt::UserRole).toInt(), 1);
        }
    }

    void repeatStoresNothing() {
        d->Start(1);
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(d->Station(), kSuccess);
        const QString first = RowOf(QStringLiteral("1001"));
        const QString state = desk::ChryState(server);
        d->Find<QLabel>("lblStation")->setText(QString());
        QTest::qSleep(1100);  // a second update would store a later time
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(d->Station(), kRepeat);
        QCOMPARE(RowOf(QStringLiteral("1001")), first);
        QCOMPARE(desk::ChryState(server), state);
        QCOMPARE(sounds->played.size(), 1);
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
        QCOMPARE(boxes->count(), 0);
    }

    // What the operator sees for a number whose meeting row does not take part (ISCH 0): it
    // passes the membership test, is neither counted nor listed, and is refused with a box of
    // its own before any badge is printed.
    void notTakingPart() {
        setSwitch(true);
        QVERIFY(desk::InstallStandIn(QStringLiteral("Badges"), true));
        d->Start(1);
        bool member = false;
        QVERIFY(d->Invoke("IsChry", Q_RETURN_ARG(bool, member),
                          Q_ARG(QString, QStringLiteral("1005"))));
        QVERIFY(member);
        QCOMPARE(d->RowOf(QStringLiteral("1005")), -1);
        d->Enter(QStringLiteral("1005"));
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, kNotTakingPart);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Badges")).Goods(), QString());
        QCOMPARE(RowOf(QStringLiteral("1005")), QStringLiteral("0|-"));
        QCOMPARE(d->Counts(), QStringLiteral("5/1/4"));
        QCOMPARE(d->Station(), QString());
        QTRY_VERIFY(d->CardBox()->hasFocus());
    }

    // An update that the database refuses (a trigger aborts every update of CHRY): the check-in
    // says nothing of its own, clears the status line and reads the list and counts again; the undo
    // says it failed and reads nothing; DirectSign shows no "done" box and reads again.
    void updateFails_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("station");
        // The failed check-in clears what the status line said of the number before.
        QTest::newRow("check-in") << "check-in" << QString() << "5/3/2" << QString();
        QTest::newRow("undo") << "undo"
                              << "对不起，撤销签到失败，请稍后再试！"
                              << "5/2/3"
                              << "先前的状态";
        QTest::newRow("direct") << "direct" << QString() << "5/3/2"
                                << "先前的状态";
    }

    void updateFails() {
        QFETCH(QString, action);
        QFETCH(QString, box);
        QFETCH(QString, counts);
        QFETCH(QString, station);
        d->Start(1);
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
        d->Find<QLabel>("lblStation")->setText(QStringLiteral("先前的状态"));
        // A change behind the desk's back shows only when the desk reads again.
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='7''7'")));
        QVERIFY(
            server.Exec(QStringLiteral("CREATE TRIGGER chryLocked BEFORE UPDATE ON CHRY "
                                       "BEGIN SELECT RAISE(ABORT,'locked'); END")));
        const QString state = desk::ChryState(server);
        boxes->clear();
        if (action == QLatin1String("check-in")) {
            focusElsewhere();
            d->Enter(QStringLiteral("1001"));
            QCOMPARE(d->CardBox()->text(), QString());
            QTRY_VERIFY(d->CardBox()->hasFocus());
        } else if (action == QLatin1String("undo")) {
            d->ChooseItem("rg1", QStringLiteral("详细信息"));
            d->Select({d->RowOf(QStringLiteral("1002"))});
            QTest::mouseClick(d->Find<QPushButton>("btn4"), Qt::LeftButton);
        } else {
            QVERIFY(d->Invoke("DirectSign", Q_ARG(QString, QStringLiteral("1001"))));
        }
        QCOMPARE(boxes->count(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            QCOMPARE(boxes->last().text, box);
            QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes->last().icon, MsgIcon::Information);
            QCOMPARE(boxes->last().buttons, MsgButtons::OK);
        }
        QCOMPARE(desk::ChryState(server), state);
        QCOMPARE(d->Station(), station);
        QCOMPARE(sounds->played.size(), 1);  // the check-in of 1002 only
        QCOMPARE(d->Counts(), counts);
    }

    // A step after the update that raises (here: the sound file cannot be played) is reported
    // by the application; the check-in stays stored and the card box is still put right.
    void laterStepRaises() {
        sounds->answer = false;
        d->Start(1);
        focusElsewhere();
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().icon, MsgIcon::Error);
        QVERIFY2(boxes->last().text.contains(QLatin1String("qdcg.wav")),
                 qPrintable(boxes->last().text));
        QVERIFY(RowOf(QStringLiteral("1001")).startsWith(QLatin1String("1|")));
        QCOMPARE(d->Station(), kSuccess);
        QCOMPARE(d->CardBox()->text(), QString());
        QTRY_VERIFY(d->CardBox()->hasFocus());
        // And the desk goes on.
        sounds->answer = true;
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(sounds->played.size(), 2);
        QCOMPARE(d->Counts(), QStringLiteral("5/3/2"));
    }

    void directSign_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("done");
        QTest::newRow("attendee") << "1002" << true;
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
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1001'")));
        QVERIFY(d->Invoke("DirectSign", Q_ARG(QString, number)));
        QCOMPARE(boxes->count(), done ? 1 : 0);
        if (done) {
            QCOMPARE(boxes->last().text, QStringLiteral("签到完成！"));
            QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes->last().icon, MsgIcon::None);
            QCOMPARE(boxes->last().buttons, MsgButtons::OK);
            QVERIFY(RowOf(number).startsWith(QLatin1String("1|")));
            QVERIFY(RowOf(number) != QStringLiteral("1|") + kCheckedInTime);
        }
        // Refreshed in any case.
        QCOMPARE(d->Counts(), done && number == QLatin1String("1002") ? QStringLiteral("5/3/2")
                                                                      : QStringLiteral("5/2/3"));
        QCOMPARE(sounds->played.size(), 0);
        QCOMPARE(d->Station(), QString());
    }
};

QTEST_MAIN(TestSwipeCheckin)
#include "test_swipe_checkin.moc"
