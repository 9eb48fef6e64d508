// The road of one check-in as the operator walks it: the main window module docks Swipe from
// its "活动签到" button, a meeting is started and a number entered. The main window looks for
// Swipe in modules/ beside the running program, so it is copied there.
#include <QtTest>

#include <QPointer>
#include <QToolButton>

#include "CheckinDeskUnderTest.h"
#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "SoundPlayer.h"

// Uses HostFixture privately for the running host, its server, the connection and the module
// linking.
class TestSwipeInMain : public QObject, private HostFixture {
    Q_OBJECT

private slots:
    // The host must run before it is seeded and Swipe linked; each failure stops the whole case
    // with the host's error text.
    void initTestCase() {
        QVERIFY2(StartHost(QString()), qPrintable(HostError()));
        QVERIFY(desk::Seed(server));
        QVERIFY2(LinkModule(QStringLiteral("Swipe")), qPrintable(HostError()));
    }

    void cleanupTestCase() { StopHost(); }

    void checkInFromTheMainWindow() {
        MessageBoxRecorder boxes;
        RecordingSoundPlayer sounds;
        ModuleUnderTest mainModule(QStringLiteral("main"), connection.get());
        mainModule.Fill = nullptr;
        QVERIFY2(mainModule.Show(), qPrintable(mainModule.Error()));
        QWidget* window = mainModule.Form();
        window->activateWindow();
        // Clicks and key presses below need the main window active, so the test waits for that
        // first.
        QVERIFY(QTest::qWaitForWindowActive(window));

        auto* checkIn = window->findChild<QToolButton*>(QStringLiteral("btn13"));
        QVERIFY(checkIn);
        QCOMPARE(checkIn->text(), QStringLiteral("活动签到"));
        checkIn->click();
        auto* card = window->findChild<QLineEdit*>(QStringLiteral("edtCardNo"));
        // Finding edtCardNo inside the main window proves Swipe was docked into it rather than
        // shown as a window of its own.
        QVERIFY2(card, "Swipe was not docked");
        auto* combo = window->findChild<QComboBox*>(QStringLiteral("cbbMeeting"));
        // findData chooses meeting 1 by its ID, whatever its position in the combo.
        combo->setCurrentIndex(combo->findData(1));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btn1")), Qt::LeftButton);
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("1"));
        QTest::keyClicks(card, QStringLiteral("1001"));
        QTest::keyClick(card, Qt::Key_Return);
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblStation"))->text(),
                 QStringLiteral("签到成功！"));
        QCOMPARE(
            server
                .Scalar(QStringLiteral("select IsQd from CHRY where CardId='1001' and MeetingId=1"))
                .toInt(),
            1);
        QCOMPARE(sounds.played.size(), 1);
        // The checked-in count rises from the seeded 1 to 2.
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblIsSign"))->text(),
                 QStringLiteral("2"));

        // Pressed again: the docked desk is freed and unloaded, and a fresh one docked.
        QPointer<QLineEdit> first(card);
        // The QPointer turns null once the old card box is deleted, which is what the wait below
        // looks for.
        checkIn->click();
        QTRY_VERIFY(!first);
        card = window->findChild<QLineEdit*>(QStringLiteral("edtCardNo"));
        QVERIFY(card);
        // The fresh desk starts with a blank status line, not the earlier success text.
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblStation"))->text(), QString());
        combo = window->findChild<QComboBox*>(QStringLiteral("cbbMeeting"));
        combo->setCurrentIndex(combo->findData(1));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btn1")), Qt::LeftButton);
        QTest::keyClicks(card, QStringLiteral("1001"));
        QTest::keyClick(card, Qt::Key_Return);
        // The first check-in stayed stored, so the same number on the fresh desk gives the repeat
        // message on the status line and no box.
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblStation"))->text(),
                 QStringLiteral("已经签到，不要重复签到！"));
        QVERIFY(boxes.boxes().isEmpty());

        mainModule.Close();
        // Closing may leave a modal widget up for a moment; the wait keeps it from outliving the
        // test.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestSwipeInMain)
#include "test_swipe_in_main.moc"
