// The card desk's list as assistive tools see it, in the module loaded as the program loads it,
// with accessibility on as when a screen reader runs: the list and icon styles show a list of
// the attendees, which follows check-ins and selection, and loading the module again after it
// was unloaded leaves nothing of the first load behind.
#include <QListView>
#include <QStringListModel>

#include "AccessibleEvents.h"
#include "ModuleMappings.h"
#include "SwipeDeskTest.h"

using namespace swipe;

namespace {

// The accessible names of the rows, the first first and the others sorted (they share no
// check-in time, so their order is the database's).
QStringList namesOf(QAccessibleInterface* list) {
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) names << list->child(i)->text(QAccessible::Name);
    std::sort(names.begin() + 1, names.end());
    return names;
}

}  // namespace

class TestDeskAccessible : public SwipeDeskTest {
    Q_OBJECT
public:
    // Made after the application, before the first case: every case runs with it on.
    TestDeskAccessible() { a11y::SwitchOn(); }

private:
    // The grid of the style chosen, and its interface.
    QAccessibleInterface* showStyle(const QString& style) {
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        d->ChooseItem("rg1", style);
        return QAccessible::queryAccessibleInterface(d->View());
    }

private slots:
    // Each style of the grid: a list of the attendees named by the texts their cells show, whose
    // states follow the selection and the current row as those of Qt's list view over the same
    // names do, and whose selection the desk's undo acts on.
    void tree_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QStringList>("names");
        const QString t = kCheckedInTime;
        QTest::newRow("list") << "列表样式"
                              << QStringList{"1003 (王五) " + t, "1001 (张三)", "1002 (李四)",
                                             "7'7 (欧阳)"};
        QTest::newRow("large icons")
            << "大图标" << QStringList{"1003(王五) " + t, "1001(张三)", "1002(李四)", "7'7(欧阳)"};
        QTest::newRow("small icons")
            << "小图标" << QStringList{"1003(王五)" + t, "1001(张三)", "1002(李四)", "7'7(欧阳)"};
    }

    void tree() {
        QFETCH(QString, style);
        QFETCH(QStringList, names);
        QVERIFY(QAccessible::isActive());
        d->Start(1);
        QAccessibleInterface* list = showStyle(style);
        QAbstractItemView* grid = d->View();
        QCOMPARE(grid->objectName(), QStringLiteral("lv1Icons"));
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 4);
        QCOMPARE(namesOf(list), names);

        // A click on 7'7's cell, then 1001 added with Ctrl: the same on Qt's list view.
        const int quote = d->RowOf(QStringLiteral("7'7")), first = d->RowOf(QStringLiteral("1001"));
        QStringListModel sameNames;
        QStringList inOrder;
        for (int i = 0; i < list->childCount(); ++i)
            inOrder << list->child(i)->text(QAccessible::Name);
        sameNames.setStringList(inOrder);
        QListView reference;
        reference.setSelectionMode(QAbstractItemView::ExtendedSelection);
        reference.setModel(&sameNames);
        reference.resize(400, 300);
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        QStringList told;
        for (QAbstractItemView* view : {grid, static_cast<QAbstractItemView*>(&reference)}) {
            view->activateWindow();
            view->setFocus();
            QVERIFY(QTest::qWaitForWindowActive(view->window()));
            a11y::EventRecorder events(view);
            const auto at = [&](int row) {
                return view->visualRect(view->model()->index(row, 0)).center();
            };
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(quote));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at(first));
            if (view == grid)
                told = events.Take();
            else
                QCOMPARE(told, events.Take());
        }
        QCOMPARE(told, (QStringList{QStringLiteral("Focus %1").arg(quote),
                                    QStringLiteral("SelectionAdd %1").arg(quote),
                                    QStringLiteral("Focus %1").arg(first),
                                    QStringLiteral("SelectionAdd %1").arg(first)}));
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&reference);
        QCOMPARE(a11y::Items(list, 0, 4), a11y::Items(shown, 0, 4));
        QVERIFY(list->child(quote)->state().selected);
        QVERIFY(list->child(first)->state().selected && list->child(first)->state().focused);
        QVERIFY(!list->child(0)->state().selected);
        QCOMPARE(list->tableInterface()->selectedRows(),
                 (QList<int>{std::min(quote, first), std::max(quote, first)}));

        // Each item where its cell is on the screen.
        for (int row = 0; row < 4; ++row) {
            QAccessibleInterface* item = list->child(row);
            const QRect cell = grid->visualRect(grid->model()->index(row, 0));
            QCOMPARE(item->rect(),
                     QRect(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size()));
            if (grid->viewport()->rect().contains(cell.center()))
                QCOMPARE(list->childAt(item->rect().center().x(), item->rect().center().y()), item);
        }

        // A row chosen through the interface is the row the desk's undo takes.
        QAccessibleTableInterface* table = list->tableInterface();
        for (int row : table->selectedRows()) QVERIFY(table->unselectRow(row));
        QVERIFY(table->selectRow(0));
        QTest::mouseClick(d->Find<QPushButton>("btn4"), Qt::LeftButton);
        QCOMPARE(boxes->last().text, QStringLiteral("撤销签到成功！"));
        QCOMPARE(RowOf(QStringLiteral("1003")), QStringLiteral("0|-"));
    }

    // A check-in moves the attendee's row to the top, told as a row removed and one inserted:
    // the items of the other rows follow them, the item of the row removed is deleted.
    void checkInMovesItems_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("list") << "列表样式";
        QTest::newRow("large icons") << "大图标";
        QTest::newRow("small icons") << "小图标";
    }

    void checkInMovesItems() {
        QFETCH(QString, style);
        d->Start(1);
        QAccessibleInterface* list = showStyle(style);
        QList<QPair<QAccessible::Id, QString>> before;
        for (int i = 0; i < list->childCount(); ++i)
            before.append(
                {QAccessible::uniqueId(list->child(i)), list->child(i)->text(QAccessible::Name)});
        const int row1002 = d->RowOf(QStringLiteral("1002"));
        a11y::EventRecorder events(d->View());
        d->Enter(QStringLiteral("1002"));
        QCOMPARE(d->Station(), kSuccess);
        QCOMPARE(events.Take(), (QStringList{QStringLiteral("RowsRemoved %1-%1").arg(row1002),
                                             QStringLiteral("RowsInserted 0-0")}));
        QCOMPARE(list->childCount(), 4);
        QVERIFY(list->child(0)->text(QAccessible::Name).startsWith(QLatin1String("1002")));
        for (const auto& [id, name] : before) {
            QAccessibleInterface* item = QAccessible::accessibleInterface(id);
            if (name.startsWith(QLatin1String("1002"))) {
                QCOMPARE(item, nullptr);  // its row went; the new row at the top is another
                continue;
            }
            QVERIFY2(item, qPrintable(name));
            const int row = list->indexOfChild(item);
            QVERIFY(row > 0);
            QCOMPARE(list->child(row), item);
            QCOMPARE(item->text(QAccessible::Name), name);
        }
    }

    // The module leaves Qt's list of interface factories when it is unloaded: asking about any
    // object afterwards walks that list, and a second load serves its own grid again.
    void unloadAndLoadAgain() {
        d->Start(1);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(d->View());
        QCOMPARE(list->role(), QAccessible::List);
        QVERIFY(list->child(0));
        const QString file = ModuleUnderTest::ProgramModuleFile(QStringLiteral("Swipe"));
        const auto ranges = MappedRanges(file);
        QVERIFY(!ranges.isEmpty());
        d.reset();
        QVERIFY2(MappedRanges(file).isEmpty(), "the module stayed loaded");
        {
            // What the first load's code was is now unmapped: a call into it faults.
            const ReservedRanges reserved(ranges);
#ifndef __SANITIZE_ADDRESS__
            QVERIFY(reserved.AllHeld());
#endif
            QLabel label(QStringLiteral("any"));
            QAccessibleInterface* any = QAccessible::queryAccessibleInterface(&label);
            QVERIFY(any);
            QCOMPARE(any->text(QAccessible::Name), QStringLiteral("any"));
            OpenDesk();
            d->Start(1);
            list = QAccessible::queryAccessibleInterface(d->View());
            QCOMPARE(list->role(), QAccessible::List);
            QCOMPARE(list->childCount(), 4);
            QVERIFY(list->child(0)->text(QAccessible::Name).startsWith(QLatin1String("1003")));
            d.reset();
        }
    }
};

QTEST_MAIN(TestDeskAccessible)
#include "test_desk_accessible.moc"
