// The card check-in desk with the real badge module beside it: with the print-first switch on,
// a check-in opens Badges in its check-in mode and goes on only when it answers True. The desk
// finds Badges in the modules folder of this test's program folder, where the test links the
// built module.
#include <QtTest>

#include "CheckinDeskUnderTest.h"
#include "Entity_Arguments.h"
#include "FormDriving.h"
#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "SoundPlayer.h"

class TestBadgeThroughSwipe : public QObject, HostFixture {
    Q_OBJECT

    std::unique_ptr<desk::Desk> d;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<RecordingSoundPlayer> sounds;
    std::unique_ptr<QTemporaryDir> pdfDir;
    TArguments settings;

    QStringList pdfs() const {
        return QDir(pdfDir->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }

    // Enters the number at the desk; act runs on the badge form once it is up.
    bool enterWithBadge(const QString& number, const ModalDriver::Action& act) {
        bool badgeForm = false;
        ModalDriver modal;
        modal.then([&](QWidget* form) {
            badgeForm = form->objectName() == QLatin1String("WorkForm");
            if (badgeForm)
                act(form);
            else
                ModalDriver::close(form);
        });
        d->Enter(number);
        return badgeForm && modal.unexpected().isEmpty();
    }
    QString rowOf(const QString& number) const {
        return server
            .Scalar(QStringLiteral("select IsQd from CHRY where CardId=?1 and MeetingId=1"),
                    {number})
            .toString();
    }

private slots:
    void initTestCase() {
        QVERIFY2(StartHost(), qPrintable(HostError()));
        QVERIFY2(LinkModule(QStringLiteral("Badges")), qPrintable(HostError()));
        settings.Sys_ExitAutoDBBak = true;
        SetGlobalObject(&TGlobalVar::Arguments, &settings);
    }

    void cleanupTestCase() {
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        StopHost();
    }

    void init() {
        QVERIFY(desk::Seed(server));
        pdfDir = std::make_unique<QTemporaryDir>();
        qputenv("ROLLCALL_BADGE_PDF_DIR", pdfDir->path().toUtf8());
        boxes = std::make_unique<MessageBoxRecorder>();
        sounds = std::make_unique<RecordingSoundPlayer>();
        d = std::make_unique<desk::Desk>(QStringLiteral("Swipe"), connection.get());
        QVERIFY2(d->Dock(), qPrintable(d->Error()));
        d->Start(1);
    }

    void cleanup() {
        if (d)
            d->Close();
        d.reset();
        sounds.reset();
        boxes.reset();
        qunsetenv("ROLLCALL_BADGE_PDF_DIR");
    }

    // What the operator does in the badge window decides the check-in: printing prints one
    // badge of that attendee and checks in; "签 到" checks in without a badge; "关 闭" and the
    // close box check nobody in.
    void badgeDecides_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("checkedIn");
        QTest::addColumn<int>("printed");
        QTest::newRow("打 印") << "btn7" << true << 1;
        QTest::newRow("签 到") << "btn6" << true << 0;
        QTest::newRow("关 闭") << "btn5" << false << 0;
        QTest::newRow("close box") << "window" << false << 0;
    }

    void badgeDecides() {
        QFETCH(QString, action);
        QFETCH(bool, checkedIn);
        QFETCH(int, printed);
        QString shownName;
        QVERIFY(enterWithBadge(QStringLiteral("1002"), [&](QWidget* form) {
            shownName = Child<QLabel>(form, "lblName")->text();
            if (action == QLatin1String("window"))
                form->close();
            else
                QTest::mouseClick(Child<QPushButton>(form, action.toLatin1().constData()),
                                  Qt::LeftButton);
        }));
        QCOMPARE(shownName, QStringLiteral("李四"));
        QCOMPARE(boxes->count(), 0);
        QCOMPARE(rowOf(QStringLiteral("1002")),
                 checkedIn ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(d->Station(), checkedIn ? QStringLiteral("签到成功！") : QString());
        QCOMPARE(sounds->played.size(), checkedIn ? 1 : 0);
        QCOMPARE(pdfs().size(), printed);
        if (printed)
            QVERIFY(pdfs().first().startsWith(QLatin1String("1002_")));
        QCOMPARE(d->Counts(), checkedIn ? QStringLiteral("5/2/3") : QStringLiteral("5/1/4"));
    }

    // Printing fails (the PDF folder cannot be made): the box, the badge window stays, and
    // closing it checks nobody in.
    void printFails() {
        qputenv("ROLLCALL_BADGE_PDF_DIR", QByteArrayLiteral("/proc/rollcall-badges"));
        bool open = false;
        QVERIFY(enterWithBadge(QStringLiteral("1002"), [&](QWidget* form) {
            QTest::mouseClick(Child<QPushButton>(form, "btn7"), Qt::LeftButton);
            open = form->isVisible();
            form->close();
        }));
        QVERIFY(open);
        QCOMPARE(boxes->count(), 1);
        QVERIFY(boxes->last().text.startsWith(QStringLiteral("对不起，学员证文件保存失败")));
        QCOMPARE(rowOf(QStringLiteral("1002")), QStringLiteral("0"));
        QCOMPARE(sounds->played.size(), 0);
    }
};

QTEST_MAIN(TestBadgeThroughSwipe)
#include "test_badge_through_swipe.moc"
