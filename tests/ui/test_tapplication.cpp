// The application's default error report: an exception that reaches the event loop becomes
// one error box captioned with the application title, and the program goes on.
#include <unistd.h>
#include <QPushButton>
#include <QtTest>
#include <stdexcept>

#include "MessageBoxRecorder.h"
#include "QBException.h"
#include "TApplication.h"

namespace {
const QString kTitle = QStringLiteral("澄屿会议签到管理软件(网络版)");

// Raises from its event handler, as a form's handler may.
class Thrower : public QObject {
public:
    // Only User events throw; every other event goes through QObject::event, so the object behaves
    // normally until the posted event arrives.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("文件写入失败");
        return QObject::event(e);
    }
};
}  // namespace

class TestTApplication : public QObject {
    Q_OBJECT

    void expectOneErrorBox(const MessageBoxRecorder& boxes, const QString& text) {
        // Exactly one box must have been recorded, carrying the message, the application title as
        // caption, the error icon and just an OK button.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, text);
        QCOMPARE(boxes.last().caption, kTitle);
        QCOMPARE(boxes.last().icon, MsgIcon::Error);
        QCOMPARE(boxes.last().buttons, MsgButtons::OK);
    }

private slots:
    // The title is set once for all tests; titleFallsBackToApplicationName clears it and puts it
    // back at its end.
    void initTestCase() { SetApplicationTitle(kTitle); }

    void clickHandlerRaisesAndLoopGoesOn() {
        MessageBoxRecorder boxes;
        QPushButton button("保 存");
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&clicks] {
            ++clicks;
            // The throw happens inside the clicked signal, so it leaves through the button's event
            // handling rather than through the test code.
            throw EDatabaseError(QStringLiteral("Field 'PY' not found"));
        });
        button.show();
        // Waits until the window is exposed so the simulated click reaches a shown button.
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        expectOneErrorBox(boxes, "Field 'PY' not found");
        // The button still works: the next click is handled and reported again.
        QTest::mouseClick(&button, Qt::LeftButton);
        // Two clicks counted and two boxes recorded show the first exception did not stop later
        // event handling.
        QCOMPARE(clicks, 2);
        QCOMPARE(boxes.count(), 2);
    }

    void timerRaises() {
        MessageBoxRecorder boxes;
        QTimer::singleShot(0, [] { throw EOSError(QStringLiteral("拒绝访问。")); });
        // QTRY_COMPARE spins the event loop until the timer has fired and the box is recorded, or
        // the wait times out.
        QTRY_COMPARE(boxes.count(), 1);
        expectOneErrorBox(boxes, "拒绝访问。");
    }

    void postedEventRaisesStdException() {
        MessageBoxRecorder boxes;
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // Delivers the posted event at once, so the box is recorded before the check without
        // waiting.
        QCoreApplication::sendPostedEvents(&thrower);
        expectOneErrorBox(boxes, "文件写入失败");
    }

    void unknownExceptionIsReportedToo() {
        MessageBoxRecorder boxes;
        // An int is no exception class, so the report uses the fixed text 未知异常 instead of a
        // message.
        QTimer::singleShot(0, [] { throw 42; });
        QTRY_COMPARE(boxes.count(), 1);
        expectOneErrorBox(boxes, "未知异常");
    }

    void reportCalledDirectly() {
        MessageBoxRecorder boxes;
        // Reports an exception object directly, with nothing thrown.
        ApplicationShowException(EDatabaseError("Field 'X' not found"));
        expectOneErrorBox(boxes, "Field 'X' not found");
    }

    void titleFallsBackToApplicationName() {
        // An empty title makes ApplicationTitle fall back to the application name, which must
        // itself be non-empty.
        SetApplicationTitle(QString());
        QCOMPARE(ApplicationTitle(), QCoreApplication::applicationName());
        QVERIFY(!ApplicationTitle().isEmpty());
        SetApplicationTitle(kTitle);
        QCOMPARE(ApplicationTitle(), kTitle);
    }

    void handleIsTheProcessId() {
        // Compared with getpid, which is never zero for a running process.
        QCOMPARE(ApplicationHandle(), quint32(getpid()));
        QVERIFY(ApplicationHandle() != 0);
    }
};

int main(int argc, char** argv) {
    // The application object is built by hand rather than with QTEST_MAIN so the tests run under
    // TApplication.
    TApplication app(argc, argv);
    TestTApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_tapplication.moc"
