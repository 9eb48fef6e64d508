// The bulk SMS module as the running program reaches it: "短信群发" in the main window docks
// Outreach, and while a send runs the main window neither docks another module nor closes, and
// says why.
// The test runs from a folder of its own; the real Outreach file is linked into its modules
// folder, where the main window looks for it.
#include <QtTest>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "ModuleUnderTest.h"
#include "QbnodeFixture.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

namespace {

const QString kSubmitted = QStringLiteral("短信提交成功，请查询短信发送记录！");
const QString kBusy = QStringLiteral("当前模块正在处理，请等待处理结束后再退出！");
const QString kBusyOpen = QStringLiteral("当前模块正在处理，请等待处理结束后再打开其他模块！");
const QString kExit = QStringLiteral("是否确认退出澄屿会议签到管理软件？");

}  // namespace

class TestOutreachInMain : public QObject, HostFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(StartHost(), qPrintable(HostError()));
        QVERIFY2(LinkModule(QStringLiteral("Outreach")), qPrintable(HostError()));
    }
    void cleanupTestCase() { StopHost(); }

    void busySendKeepsModuleAndWindow() {
        MessageBoxRecorder boxes;
        ModuleUnderTest main(QStringLiteral("main"), connection.get());
        main.Fill = nullptr;
        QVERIFY2(main.Show(), qPrintable(main.Error()));
        QPointer<QWidget> window = main.Form();
        QCOMPARE(window->objectName(), QStringLiteral("WorkForm"));

        auto* btn10 = window->findChild<QToolButton*>(QStringLiteral("btn10"));
        QCOMPARE(btn10->text(), QStringLiteral("短信群发"));
        btn10->click();
        auto* panel = window->findChild<QWidget*>(QStringLiteral("pnl1"));
        QPointer<QWidget> outreach = panel->findChild<QWidget*>(QStringLiteral("WorkForm"));
        QVERIFY(outreach);
        QVERIFY(outreach->isVisible());
        const int docked = window->property("DockedId").toInt();
        QVERIFY(docked >= 0);

        outreach->setProperty("PaceMs", 40);
        QStringList numbers;
        for (int i = 0; i < 10; ++i) numbers << QString::number(13800000000LL + i);
        outreach->findChild<QPlainTextEdit*>(QStringLiteral("mmoMobilelist"))
            ->setPlainText(numbers.join(QLatin1Char('\n')));
        outreach->findChild<QPlainTextEdit*>(QStringLiteral("mmoContent"))
            ->setPlainText(QStringLiteral("通知"));
        bool stillDocked = false;
        bool stillOpen = false;
        QTimer::singleShot(100, window, [&] {
            // Another module's button, then the window's close: both refused while it sends.
            window->findChild<QToolButton*>(QStringLiteral("btn3"))->click();
            stillDocked =
                outreach && window->property("DockedId").toInt() == docked && outreach->isVisible();
            window->close();
            stillOpen = window->isVisible() && outreach;
        });
        outreach->findChild<QPushButton*>(QStringLiteral("btn1"))->click();
        QVERIFY(stillDocked);
        QVERIFY(stillOpen);
        QStringList texts;
        for (const MessageBoxRecord& b : boxes.boxes()) texts << b.text;
        QCOMPARE(texts, (QStringList{kBusyOpen, kExit, kBusy, kSubmitted}));
        QCOMPARE(server.Scalar(QStringLiteral("select SmsTel from SmsOutbox")).toString(),
                 numbers.join(QLatin1Char(',')));

        // Once the send has ended the window closes and frees the module.
        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(!outreach);
        QCOMPARE(window->property("DockedId").toInt(), -1);
        main.Close();
    }
};

QTEST_MAIN(TestOutreachInMain)
#include "test_outreach_in_main.moc"
