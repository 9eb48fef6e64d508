// Tab in a memo moves on to the next control of the dialog's tab order and types nothing, as in
// the meeting dialog's remark.
#include <QtTest>

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "FormDriving.h"
#include "QbnodeFixture.h"
#include "TUserConnection.h"

// The server starts once per test case, and every test uses its single connection.
class TestMemoTab : public QObject {
    Q_OBJECT

    QbnodeFixture server;
    std::unique_ptr<TUserConnection> connection;

private slots:
    // A failed start reports the fixture's last error instead of a bare failure.
    void initTestCase() {
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        connection = server.NewConnection();
        QVERIFY(connection && connection->Connected());
    }

    void tabLeavesTheRemark() {
        // Clicking btn1 on the docked Meeting module opens the modal dialog, which the callback
        // registered beforehand drives.
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        ModalDriver modal;
        QString remark;
        QString afterTab, afterBacktab;
        // The control that holds the focus, or whose inner editor does.
        auto focused = [](QWidget* dialog) {
            // Walks up from the focus widget and skips unnamed and "qt_" inner widgets, so focus
            // in an editor's viewport reports the named control.
            for (QWidget* f = dialog->focusWidget(); f && f != dialog; f = f->parentWidget())
                if (!f->objectName().isEmpty() && !f->objectName().startsWith(QLatin1String("qt_")))
                    return f->objectName();
            return QString();
        };
        modal.then([&](QWidget* w) {
            auto* memo = w->findChild<QPlainTextEdit*>("mmoRemark");
            memo->setPlainText(QStringLiteral("第一行"));
            // With the cursor at the end, a tab that was typed would show up as a change in the
            // compared remark.
            memo->moveCursor(QTextCursor::End);
            memo->setFocus();
            QTest::keyClick(memo, Qt::Key_Tab);
            afterTab = focused(w);
            // Focus goes back to the memo so that Backtab also starts from it and not from
            // dtpBeginTime.
            memo->setFocus();
            QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
            afterBacktab = focused(w);
            remark = memo->toPlainText();
            // btn2 closes the dialog, which lets the btn1 click return with exactly one dialog
            // handled.
            w->findChild<QPushButton*>("btn2")->click();
        });
        QVERIFY(m.Click("btn1"));
        QCOMPARE(modal.handled(), 1);
        QCOMPARE(remark, QStringLiteral("第一行"));
        QCOMPARE(afterTab, QStringLiteral("dtpBeginTime"));
        QCOMPARE(afterBacktab, QStringLiteral("edtTitle"));
    }
};

QTEST_MAIN(TestMemoTab)
#include "test_memo_tab.moc"
