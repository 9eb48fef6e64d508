// The message-box service: the test responder, the unattended line and the real window.
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include "MessageBox.h"
#include "MessageBoxRecorder.h"
#include "TApplication.h"

// Registers the message-box enums as metatypes so they can be used as QTest data columns and
// fetched with QFETCH.
Q_DECLARE_METATYPE(MsgIcon)
Q_DECLARE_METATYPE(MsgButtons)
Q_DECLARE_METATYPE(MsgButton)

namespace {
// Runs action on the first modal message box that appears, from inside its event loop.
void whenBoxShows(std::function<void(QMessageBox*)> action) {
    // A modal box runs its own event loop and blocks the caller until it closes, so a timer checks
    // every 10 ms from inside that loop for an active modal QMessageBox.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The timer is stopped before the action runs, so a slow action or another box it
            // opens cannot trigger it a second time; deleteLater is used because the timer is
            // still inside its own timeout signal.
            poll->deleteLater();
            poll->stop();
            action(box);
        }
    });
    poll->start(10);
}
}  // namespace

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    // The variable is cleared so the real-window slots show real boxes rather than writing lines;
    // the title set here is the caption used by boxes that are given none.
    void initTestCase() {
        qunsetenv("ROLLCALL_UNATTENDED");
        SetApplicationTitle(QStringLiteral("澄屿会议签到管理软件(网络版)"));
    }

    void recorderKeepsEveryBoxAndAnswers() {
        MessageBoxRecorder boxes;
        // The queued Cancel answers only the first box; the later boxes fall back to their
        // defaults, OK for the error box and the No given to MessageDlg.
        boxes.setNextAnswer(MsgButton::Cancel);
        QCOMPARE(MessageBox::show(nullptr, "确定删除该科室信息吗？", "提示", MsgIcon::Question,
                                  MsgButtons::OKCancel),
                 MsgButton::Cancel);
        QCOMPARE(
            ApplicationMessageBox("对不起，请先选中需要修改的记录！", "操作提示", MsgIcon::Error),
            MsgButton::OK);
        ShowMessage("短信提交成功，请查询短信发送记录！");
        QCOMPARE(MessageDlg("签到完成！", MsgIcon::Warning, MsgButtons::YesNo, MsgButton::No),
                 MsgButton::No);

        QCOMPARE(boxes.count(), 4);
        const MessageBoxRecord first = boxes.boxes().at(0);
        QCOMPARE(first.text, QString("确定删除该科室信息吗？"));
        QCOMPARE(first.caption, QString("提示"));
        QCOMPARE(first.icon, MsgIcon::Question);
        QCOMPARE(first.buttons, MsgButtons::OKCancel);
        QCOMPARE(first.answer, MsgButton::Cancel);
        QCOMPARE(boxes.boxes().at(1).caption, QString("操作提示"));
        QCOMPARE(boxes.boxes().at(1).icon, MsgIcon::Error);
        // ShowMessage records the application title as caption, no icon and only an OK button.
        const MessageBoxRecord plain = boxes.boxes().at(2);
        QCOMPARE(plain.caption, QString("澄屿会议签到管理软件(网络版)"));
        QCOMPARE(plain.icon, MsgIcon::None);
        QCOMPARE(plain.buttons, MsgButtons::OK);
        QCOMPARE(boxes.last().caption, QString("澄屿会议签到管理软件(网络版)"));
        QCOMPARE(boxes.last().defaultButton, MsgButton::No);
    }

    // With no queued answer, the default button answers if it is in the set; otherwise the first
    // button of the set does, so an OK default with YesNo gives Yes.
    void defaultAnswer_data() {
        QTest::addColumn<MsgButtons>("buttons");
        QTest::addColumn<MsgButton>("defaultButton");
        QTest::addColumn<MsgButton>("answer");
        QTest::newRow("OK") << MsgButtons::OK << MsgButton::None << MsgButton::OK;
        QTest::newRow("OKCancel first") << MsgButtons::OKCancel << MsgButton::None << MsgButton::OK;
        QTest::newRow("OKCancel default cancel")
            << MsgButtons::OKCancel << MsgButton::Cancel << MsgButton::Cancel;
        QTest::newRow("YesNo first") << MsgButtons::YesNo << MsgButton::None << MsgButton::Yes;
        QTest::newRow("YesNo default no") << MsgButtons::YesNo << MsgButton::No << MsgButton::No;
        QTest::newRow("default not in set") << MsgButtons::YesNo << MsgButton::OK << MsgButton::Yes;
        QTest::newRow("AbortRetryIgnore")
            << MsgButtons::AbortRetryIgnore << MsgButton::None << MsgButton::Abort;
        QTest::newRow("RetryCancel default retry")
            << MsgButtons::RetryCancel << MsgButton::Retry << MsgButton::Retry;
    }
    void defaultAnswer() {
        QFETCH(MsgButtons, buttons);
        QFETCH(MsgButton, defaultButton);
        QFETCH(MsgButton, answer);
        MessageBoxRecorder boxes;  // no queued answer: the default answers
        QCOMPARE(MessageBox::show(nullptr, "t", "c", MsgIcon::None, buttons, defaultButton),
                 answer);
        QCOMPARE(boxes.last().answer, answer);
    }

    // While the inner recorder lives it takes every box; once it is destroyed the outer one
    // receives again, which is why the outer count is 1 and not 2.
    void recordersNestAndRestore() {
        MessageBoxRecorder outer;
        {
            MessageBoxRecorder inner;
            ShowMessage("inner");
            QCOMPARE(inner.count(), 1);
        }
        ShowMessage("outer");
        QCOMPARE(outer.count(), 1);
        QCOMPARE(outer.last().text, QString("outer"));
    }

    void unattendedLine_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<MsgIcon>("icon");
        QTest::addColumn<MsgButtons>("buttons");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // A line is caption|icon|buttons|text, with the icon in lower case and the buttons by
        // name.
        QTest::newRow("error box")
            << "错误信息" << MsgIcon::Error << MsgButtons::OK << "连接应用服务器失败，请稍后再试！"
            << "错误信息|error|OK|连接应用服务器失败，请稍后再试！";
        QTest::newRow("question")
            << "退出确认" << MsgIcon::Question << MsgButtons::OKCancel
            << "是否确认退出澄屿会议签到管理软件？"
            << "退出确认|question|OKCancel|是否确认退出澄屿会议签到管理软件？";
        QTest::newRow("no icon") << "异常信息" << MsgIcon::None << MsgButtons::YesNoCancel << "x"
                                 << "异常信息|none|YesNoCancel|x";
        QTest::newRow("information")
            << "提示" << MsgIcon::Information << MsgButtons::RetryCancel << "a|b"
            << "提示|information|RetryCancel|a|b";
        QTest::newRow("warning") << "提示" << MsgIcon::Warning << MsgButtons::AbortRetryIgnore << ""
                                 << "提示|warning|AbortRetryIgnore|";
        // In the caption, a pipe and a backslash each get a backslash in front; in the text,
        // backslashes are doubled and CR and LF become \r and \n, while a pipe in the text (see
        // "a|b") stays as it is.
        QTest::newRow("line ends and backslashes")
            << "c|d\\e" << MsgIcon::Question << MsgButtons::YesNo << "一\r\n二\\n"
            << "c\\|d\\\\e|question|YesNo|一\\r\\n二\\\\n";
    }
    void unattendedLine() {
        QFETCH(QString, caption);
        QFETCH(MsgIcon, icon);
        QFETCH(MsgButtons, buttons);
        QFETCH(QString, text);
        QFETCH(QString, line);
        MessageBoxRequest request;
        request.caption = caption;
        request.icon = icon;
        request.buttons = buttons;
        request.text = text;
        QCOMPARE(MessageBox::unattendedLine(request), line);
    }

    // A whole program run unattended: one stderr line per box, the default answers, and the
    // default error report of an exception that reached the event loop.
    void unattendedProgram() {
        // The helper is a separate program whose path comes from UNATTENDED_HELPER; it runs with
        // the unattended variable set and gets 30 seconds to finish.
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ROLLCALL_UNATTENDED", "1");
        helper.setProcessEnvironment(env);
        helper.start(UNATTENDED_HELPER, {});
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        // Only standard-error lines that contain a pipe are kept, so other diagnostics on stderr
        // do not upset the comparison.
        const QStringList errLines = QString::fromUtf8(helper.readAllStandardError())
                                         .split('\n', Qt::SkipEmptyParts)
                                         .filter(QRegularExpression("\\|"));
        // The last line is the exception that reached the event loop, reported as an error box
        // with the application title as caption and the exception's message as text.
        const QStringList expected = {
            "提示|question|OKCancel|确定删除该科室信息吗？",
            "是否删除？|question|YesNo|您确定删除该自定义字段吗？\\n该字段保存的数据将一起删除！",
            "异常信息|none|OK|创建日志文件失败，请检查文件夹权限后再试！",
            "澄屿会议签到管理软件(网络版)|none|OK|短信提交成功，请查询短信发送记录！",
            "澄屿会议签到管理软件(网络版)|error|OK|Field 'X' not found",
        };
        QCOMPARE(errLines, expected);
        const QStringList outLines =
            QString::fromUtf8(helper.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Standard output holds the answers the helper printed, and "still running" shows that the
        // program went on after the exception report.
        QCOMPARE(outLines, QStringList({"OK", "No", "OK", "still running"}));
    }

    // Without a responder the box is a real QMessageBox with the given caption, text, icon,
    // buttons and default button.
    void realWindow() {
        // These values are copied while the box is still open, so they can be checked after show
        // returns.
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QPushButton* defaultButton = nullptr;
        QAbstractButton* noButton = nullptr;
        whenBoxShows([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            defaultButton = box->defaultButton();
            noButton = box->button(QMessageBox::No);
            // Clicking Yes ends the box's event loop, so MessageBox::show returns Yes.
            box->button(QMessageBox::Yes)->click();
        });
        QCOMPARE(MessageBox::show(nullptr, "您确定删除该自定义字段吗？", "是否删除？",
                                  MsgIcon::Question, MsgButtons::YesNo, MsgButton::No),
                 MsgButton::Yes);
        QCOMPARE(title, QString("是否删除？"));
        QCOMPARE(text, QString("您确定删除该自定义字段吗？"));
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
        // The No button of the window is the default, matching the MsgButton::No passed to show.
        QCOMPARE(defaultButton, noButton);
    }

    void realWindowClosedAnswersEscape_data() {
        QTest::addColumn<MsgButtons>("buttons");
        QTest::addColumn<MsgButton>("answer");
        // Escape gives the cancel-like answer of each set: OK when it is the only button, Cancel
        // for OKCancel, and No for YesNo.
        QTest::newRow("OK") << MsgButtons::OK << MsgButton::OK;
        QTest::newRow("OKCancel") << MsgButtons::OKCancel << MsgButton::Cancel;
        QTest::newRow("YesNo") << MsgButtons::YesNo << MsgButton::No;
    }
    void realWindowClosedAnswersEscape() {
        QFETCH(MsgButtons, buttons);
        QFETCH(MsgButton, answer);
        whenBoxShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(MessageBox::show(nullptr, "签到完成！", "提示", MsgIcon::Error, buttons), answer);
    }
};

QTEST_MAIN(TestMessageBox)
#include "test_messagebox.moc"
