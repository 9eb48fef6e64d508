// The modules the card desk (module Swipe) opens modally: the badge before check-in, enrolment
// and the photo check, each played by the test stand-in in the desk's modules folder.
#include "SwipeDeskTest.h"

using namespace swipe;

class TestSwipeOpenedModules : public SwipeDeskTest {
    Q_OBJECT

private slots:
    // The badge before check-in, by the settings switch and the badge module's answer.
    void badgeFirst_data() {
        QTest::addColumn<int>("switchState");  // 0 no settings object, 1 off, 2 on
        QTest::addColumn<int>("module");       // 0 missing, 1 answers False, 2 answers True
        QTest::addColumn<bool>("checkedIn");
        QTest::addColumn<bool>("opened");
        QTest::newRow("no settings row") << 0 << 2 << true << false;
        QTest::newRow("switch off") << 1 << 2 << true << false;
        QTest::newRow("switch off, no badge module") << 1 << 0 << true << false;
        QTest::newRow("switch on, no badge module") << 2 << 0 << false << false;
        QTest::newRow("switch on, not printed") << 2 << 1 << false << true;
        QTest::newRow("switch on, printed") << 2 << 2 << true << true;
    }

    void badgeFirst() {
        QFETCH(int, switchState);
        QFETCH(int, module);
        QFETCH(bool, checkedIn);
        QFETCH(bool, opened);
        if (switchState > 0)
            setSwitch(switchState == 2);
        if (module > 0)
            QVERIFY(desk::InstallStandIn(QStringLiteral("Badges"), module == 2));
        d->Start(1);
        d->Find<QLabel>("lblStation")->setText(QStringLiteral("先前的状态"));
        focusElsewhere();
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(boxes->count(), 0);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Badges")).Goods(),
                 opened ? QStringLiteral("mode=1;DatabaseId=kelt;CardId=1002") : QString());
        // "mode" is an Integer goods (a text "1" would read as 0, print only), all going in.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Badges")).Types(),
                 opened ? QStringLiteral("mode:3/1;DatabaseId:1/1;CardId:1/1") : QString());
        QVERIFY(!desk::StandInFormAlive(QStringLiteral("Badges")));
        QCOMPARE(RowOf(QStringLiteral("1002")).startsWith(QLatin1String("1|")), checkedIn);
        // The status line tells this number's outcome: nothing when it was not checked in.
        QCOMPARE(d->Station(), checkedIn ? kSuccess : QString());
        QCOMPARE(sounds->played.size(), checkedIn ? 1 : 0);
        QCOMPARE(d->CardBox()->text(), QString());
        // A modal module took the activation; the card box is the focus its window returns to.
        QCOMPARE(d->Form()->window()->focusWidget(), d->CardBox());
        QCOMPARE(d->Counts(), checkedIn ? QStringLiteral("5/2/3") : QStringLiteral("5/1/4"));
    }

    // A badge module whose display raises: reported by the application, no check-in, the card
    // box put right, and its form freed before its library is unloaded; the desk goes on.
    void badgeModuleRaises() {
        setSwitch(true);
        QVERIFY(desk::InstallStandIn(QStringLiteral("Badges"), QJsonObject{{"show", "raise"}}));
        d->Start(1);
        d->Find<QLabel>("lblStation")->setText(QStringLiteral("先前的状态"));
        focusElsewhere();
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().icon, MsgIcon::Error);
        QCOMPARE(boxes->last().text, QStringLiteral("Badges could not be shown"));
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Badges")).Goods(),
                 QStringLiteral("mode=1;DatabaseId=kelt;CardId=1002"));
        QVERIFY(!desk::StandInFormAlive(QStringLiteral("Badges")));
        QCOMPARE(RowOf(QStringLiteral("1002")), QStringLiteral("0|-"));
        QCOMPARE(d->Station(), QString());
        QCOMPARE(sounds->played.size(), 0);
        QCOMPARE(d->CardBox()->text(), QString());
        QTRY_VERIFY(d->CardBox()->hasFocus());
        QVERIFY(desk::InstallStandIn(QStringLiteral("Badges"), true));
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(d->Station(), kSuccess);
        QVERIFY(RowOf(QStringLiteral("1002")).startsWith(QLatin1String("1|")));
        QVERIFY(!desk::StandInFormAlive(QStringLiteral("Badges")));
    }

    void printCardAnswers() {
        bool printed = true;
        QVERIFY(d->Invoke("PrintCard", Q_RETURN_ARG(bool, printed),
                          Q_ARG(QString, QStringLiteral("1001"))));
        QVERIFY(!printed);
        QVERIFY(desk::InstallStandIn(QStringLiteral("Badges"), true));
        QVERIFY(d->Invoke("PrintCard", Q_RETURN_ARG(bool, printed),
                          Q_ARG(QString, QStringLiteral("1001"))));
        QVERIFY(printed);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Badges")).Goods(),
                 QStringLiteral("mode=1;DatabaseId=kelt;CardId=1001"));
    }

    void enrol_data() {
        QTest::addColumn<int>("module");  // 0 missing, 1 answers False, 2 answers True
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("no intake module") << 0 << false;
        QTest::newRow("cancelled") << 1 << false;
        QTest::newRow("enrolled") << 2 << true;
    }

    void enrol() {
        QFETCH(int, module);
        QFETCH(bool, refreshed);
        if (module > 0)
            QVERIFY(desk::InstallStandIn(QStringLiteral("Intake"), module == 2));
        d->Start(1);
        // A change behind the desk's back shows only when the desk reads again.
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1002'")));
        QTest::mouseClick(d->Find<QPushButton>("btn3"), Qt::LeftButton);
        QCOMPARE(boxes->count(), 0);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Intake")).Goods(),
                 module > 0 ? QStringLiteral("DatabaseId=kelt;mode=3") : QString());
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Intake")).Types(),
                 module > 0 ? QStringLiteral("DatabaseId:1/1;mode:3/1") : QString());
        QCOMPARE(d->Counts(), refreshed ? QStringLiteral("5/2/3") : QStringLiteral("5/1/4"));
        QCOMPARE(d->Caption(0).startsWith(QLatin1String("1002(")), refreshed);
    }

    void snapCheck_data() {
        QTest::addColumn<int>("module");
        QTest::newRow("no module") << 0;
        QTest::newRow("cancelled") << 1;
        QTest::newRow("checked in") << 2;
    }

    void snapCheck() {
        QFETCH(int, module);
        if (module > 0)
            QVERIFY(desk::InstallStandIn(QStringLiteral("SnapCheck"), module == 2));
        d->Start(1);
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1001'")));
        QVERIFY(d->Invoke("SnapCheck", Q_ARG(QString, QStringLiteral("1001"))));
        QCOMPARE(StandIn::SeenBy(QStringLiteral("SnapCheck")).Goods(),
                 module > 0 ? QStringLiteral("DatabaseId=kelt;CardNo=1001") : QString());
        QCOMPARE(StandIn::SeenBy(QStringLiteral("SnapCheck")).Types(),
                 module > 0 ? QStringLiteral("DatabaseId:1/1;CardNo:1/1") : QString());
        QCOMPARE(boxes->count(), module == 2 ? 1 : 0);
        if (module == 2) {
            QCOMPARE(boxes->last().text, QStringLiteral("签到完成！"));
            QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes->last().icon, MsgIcon::Warning);
            QCOMPARE(boxes->last().buttons, MsgButtons::OK);
        }
        QCOMPARE(d->Counts(), module == 2 ? QStringLiteral("5/2/3") : QStringLiteral("5/1/4"));
    }
};

QTEST_MAIN(TestSwipeOpenedModules)
#include "test_swipe_opened_modules.moc"
