// Qt's own texts read Chinese in the program: the standard buttons of a message box.
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include "MessageBox.h"
#include "TApplication.h"

namespace {
// A button's text as it shows, without its mnemonic: "是(&Y)" reads "是".
QString shown(const QString& text) {
    QString plain = text;
    // Drops a bracketed accelerator only at the very end of the text; the dot takes exactly one
    // character, so "取消(&C)" loses the four characters after 取消.
    plain.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    // Then removes any ampersand still left, for texts whose mnemonic sits inside the word.
    plain.remove(QLatin1Char('&'));
    return plain;
}
}  // namespace

class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void standardButtons_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("texts");
        // Each row pairs a button set with the texts it should show; order within the list does
        // not matter, since both lists are sorted before comparing.
        QTest::newRow("OK") << int(MsgButtons::OK) << QStringList{"确定"};
        QTest::newRow("OKCancel") << int(MsgButtons::OKCancel) << QStringList{"确定", "取消"};
        QTest::newRow("YesNo") << int(MsgButtons::YesNo) << QStringList{"是", "否"};
        QTest::newRow("YesNoCancel")
            << int(MsgButtons::YesNoCancel) << QStringList{"是", "否", "取消"};
    }
    void standardButtons() {
        QFETCH(int, buttons);
        QFETCH(QStringList, texts);
        QStringList seen;
        // MessageBox::show does not return until the box is answered, so the check runs from a
        // zero-delay timer that fires while the box is up.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // If no modal widget is reported active, a visible message box among the top-level
            // widgets is used; with several, the last one found wins.
            if (!box) {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                        box = b;
            }
            QVERIFY(box);
            for (QAbstractButton* b : box->buttons()) seen << shown(b->text());
            // Clicking any button closes the box so show returns; which one does not matter for
            // the comparison.
            box->buttons().first()->click();
        });
        MessageBox::show(nullptr, QStringLiteral("确认删除吗？"), QStringLiteral("操作提示"),
                         MsgIcon::Question, MsgButtons(buttons));
        // Sorting both lists compares only the set of texts, not the order the box lays them out
        // in.
        seen.sort();
        texts.sort();
        QCOMPARE(seen, texts);
    }
};

int main(int argc, char** argv) {
    // The test needs a box on screen to read and click, so the variable the unattended helper runs
    // with is removed before the application starts.
    qunsetenv("ROLLCALL_UNATTENDED");
    TApplication app(argc, argv);
    TestQtTranslations test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_qt_translations.moc"
