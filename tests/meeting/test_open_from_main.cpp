// Both record-keeping modules opened from the main window as the running program opens them:
// "活动信息" docks Meeting into the main window's panel, "学员类别" shows Department modally;
// and every module the main window docks, at the window's fixed size. The test runs from
// tests/meeting; the real module files are linked into its modules folder, where the main window
// looks for them.
#include <QtTest>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include "FormDriving.h"
#include "HostFixture.h"
#include "QbnodeFixture.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

namespace {

// The controls an operator works with.
bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// Whether the control can be reached in the window: it lies wholly inside its parent, and so on
// up to the window, except that what lies in a scroll area's viewport can be scrolled to.
bool reachable(const QWidget* control, const QWidget* window) {
    const QWidget* w = control;
    while (w != window) {
        const QWidget* parent = w->parentWidget();
        if (!parent)
            return false;
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            area && area->viewport() == parent) {
            w = area;
            continue;
        }
        if (!parent->rect().contains(w->geometry()))
            return false;
        w = parent;
    }
    return true;
}

// The visible controls of the form that cannot be reached, each with its place; every page of
// its tab widgets is looked at in turn.
QStringList unreachable(QWidget* form, const QWidget* window) {
    QStringList out;
    auto look = [&] {
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (!isControl(w) || !w->isVisibleTo(window) || reachable(w, window))
                continue;
            const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
            const QString name = w->objectName().isEmpty()
                                     ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
            const QString entry = QStringLiteral("%1 at %2,%3 %4x%5")
                                      .arg(name)
                                      .arg(r.x())
                                      .arg(r.y())
                                      .arg(r.width())
                                      .arg(r.height());
            if (!out.contains(entry))
                out << entry;
        }
    };
    look();
    for (QTabWidget* tabs : form->findChildren<QTabWidget*>()) {
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            look();
        }
        tabs->setCurrentIndex(current);
    }
    return out;
}

}  // namespace

class TestOpenFromMain : public QObject, HostFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The program makes the global block before any module.
        QVERIFY2(StartHost(QString()), qPrintable(HostError()));
        for (const char* name : {"Meeting", "Department", "Roster", "Swipe", "Outreach"})
            QVERIFY2(LinkModule(QString::fromLatin1(name)), qPrintable(HostError()));
        QVERIFY(server.Exec(
            "INSERT OR REPLACE INTO Arguments (ID, Face_Title) VALUES (1, '会议签到管理系统')"));
        QVERIFY(server.Exec("INSERT INTO Meeting (ID, Title) VALUES (1, '年会'), (2, '周会')"));
        QVERIFY(server.Exec(
            "INSERT INTO Department (ID, DepName, DepId, PY) VALUES (1, '教师', 'T1', 'js')"));
    }

    void cleanupTestCase() { StopHost(); }

    void openBoth() {
        ModuleUnderTest host(QStringLiteral("main"), connection.get());
        host.Fill = nullptr;
        QVERIFY2(host.Show(), qPrintable(host.Error()));
        QWidget* window = host.Form();

        window->findChild<QToolButton*>(QStringLiteral("btn3"))->click();
        auto* panel = window->findChild<QWidget*>(QStringLiteral("pnl1"));
        QVERIFY(panel);
        QTableWidget* meetings = nullptr;
        for (QTableWidget* t : panel->findChildren<QTableWidget*>(QStringLiteral("lv1")))
            meetings = t;
        QVERIFY(meetings);
        QVERIFY(meetings->isVisible());
        QCOMPARE(ColumnTexts(meetings, 1), QStringList({"周会", "年会"}));

        ModalDriver modal;
        QString caption;
        QStringList categories;
        modal.then([&](QWidget* w) {
            caption = Deep(w->windowTitle());
            if (auto* lv1 = w->findChild<QTableWidget*>(QStringLiteral("lv1")))
                for (int r = 0; r < lv1->rowCount(); ++r)
                    categories << Deep(RowTexts(lv1, r).join('|'));
            w->close();
        });
        window->findChild<QToolButton*>(QStringLiteral("btn1"))->click();
        QCOMPARE(modal.handled(), 1);
        QVERIFY(modal.unexpected().isEmpty());
        QCOMPARE(caption, QStringLiteral("学员类别管理"));
        QCOMPARE(categories, QStringList({"T1|教师|js|1"}));
        // The docked meeting module is still there.
        QVERIFY(meetings->isVisible());

        host.Close();
    }

    // Every module the main window docks shows each of its controls within the window's fixed
    // client area of 838 x 521, or in a part of it that scrolls.
    void dockedFormsReachable_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("form");
        QTest::newRow("学员信息") << "btn2"
                                  << "Roster";
        QTest::newRow("活动信息") << "btn3"
                                  << "Meeting";
        QTest::newRow("活动签到") << "btn13"
                                  << "Swipe";
        QTest::newRow("短信群发") << "btn10"
                                  << "Outreach";
    }
    void dockedFormsReachable() {
        QFETCH(QString, button);
        QFETCH(QString, form);
        ModuleUnderTest host(QStringLiteral("main"), connection.get());
        host.Fill = nullptr;
        QVERIFY2(host.Show(), qPrintable(host.Error()));
        QWidget* window = host.Form();
        QCOMPARE(window->minimumSize(), window->maximumSize());  // the fixed border
        auto* panel = window->findChild<QWidget*>(QStringLiteral("pnl1"));
        QVERIFY(panel);
        window->findChild<QToolButton*>(button)->click();
        const auto docked = panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(docked.size(), 1);
        QVERIFY2(docked.first()->isVisible(), qPrintable(form));
        QCOMPARE(panel->rect(), docked.first()->geometry());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QStringList cut = unreachable(docked.first(), window);
        QVERIFY2(cut.isEmpty(), qPrintable(form + ": " + cut.join(QStringLiteral("; "))));
        host.Close();
    }
};

QTEST_MAIN(TestOpenFromMain)
#include "test_open_from_main.moc"
