// The cell grid of the desk's list and icon styles on its own, beside Qt's list view over the same
// rows: a second setModel keeps it following the model, and assistive tools see the same list,
// items and events as they see of Qt's view.
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QtTest>
#include <memory>

#include "AccessibleEvents.h"
#include "CheckinCellGrid.h"

using Checkin::TCellGrid;

namespace {

// A list model that counts its reads, to see what asking about a long list costs.
class CountingModel : public QStringListModel {
public:
    using QStringListModel::QStringListModel;
    QVariant data(const QModelIndex& index, int role) const override {
        ++reads;
        return QStringListModel::data(index, role);
    }
    mutable int reads = 0;
};

QStringList numbered(int count, const QString& prefix = QStringLiteral("row ")) {
    QStringList rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) rows << prefix + QString::number(i);
    return rows;
}

// A window with a grid and a list view side by side, both over models of the same rows.
struct TwoViews {
    explicit TwoViews(TCellGrid::Flow flow, QSize cell, int rows = 30)
        : gridRows(numbered(rows)), listRows(numbered(rows)) {
        window.resize(640, 240);
        grid = new TCellGrid(&window);
        grid->setGeometry(0, 0, 320, 240);
        grid->SetLayout(flow, cell);
        grid->setModel(&gridRows);
        grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list = new QListView(&window);
        list->setGeometry(320, 0, 320, 240);
        list->setModel(&listRows);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        window.show();
    }
    // The models outlive the window and its views.
    CountingModel gridRows;
    QStringListModel listRows;
    QWidget window;
    TCellGrid* grid;
    QListView* list;
};

QPoint centreOf(QAbstractItemView* view, int row) {
    return view->visualRect(view->model()->index(row, 0)).center();
}

void click(QAbstractItemView* view, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, centreOf(view, row));
}

}  // namespace

class TestCellGrid : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(a11y::SwitchOn()); }

    // The base view connects itself to the model; a second setModel must leave that alone, or
    // the grid stops following rows that come in.
    void setModelAgain_data() {
        QTest::addColumn<QString>("sequence");
        QTest::newRow("once") << "model";
        QTest::newRow("same model twice") << "model model";
        QTest::newRow("another model between") << "model other model";
        QTest::newRow("none between") << "model none model";
    }

    void setModelAgain() {
        QFETCH(QString, sequence);
        QStringListModel model, other(numbered(3));
        TCellGrid grid;
        grid.resize(200, 100);
        grid.SetLayout(TCellGrid::Flow::Across, QSize(200, 18));
        for (const QString& step : sequence.split(QLatin1Char(' ')))
            grid.setModel(step == QLatin1String("model")   ? &model
                          : step == QLatin1String("other") ? &other
                                                           : nullptr);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        a11y::EventRecorder events(&grid);
        model.insertRows(0, 200);
        QVERIFY(grid.verticalScrollBar()->maximum() > 0);
        const int full = grid.verticalScrollBar()->maximum();
        model.removeRows(0, 100);
        QVERIFY(grid.verticalScrollBar()->maximum() < full);
        // The base view tells assistive tools of the rows; that goes with its connections too.
        QCOMPARE(events.Take(), (QStringList{QStringLiteral("RowsInserted 0-199"),
                                             QStringLiteral("RowsRemoved 0-99")}));
    }

    // Each layout of the desk's styles: the grid's tree reads as Qt's list view's over the same
    // rows, with the same selection and current row.
    void tree_data() {
        QTest::addColumn<int>("flow");
        QTest::addColumn<QSize>("cell");
        QTest::newRow("list style: down") << int(TCellGrid::Flow::Down) << QSize(90, 18);
        QTest::newRow("small icons: across") << int(TCellGrid::Flow::Across) << QSize(90, 18);
        QTest::newRow("large icons: across") << int(TCellGrid::Flow::Across) << QSize(100, 120);
    }

    void tree() {
        QFETCH(int, flow);
        QFETCH(QSize, cell);
        TwoViews views(TCellGrid::Flow(flow), cell);
        QVERIFY(QTest::qWaitForWindowExposed(&views.window));
        for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(views.grid),
                                        static_cast<QAbstractItemView*>(views.list)}) {
            view->selectionModel()->select(view->model()->index(1, 0), QItemSelectionModel::Select);
            view->selectionModel()->setCurrentIndex(view->model()->index(3, 0),
                                                    QItemSelectionModel::Select);
        }
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(views.grid);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(views.list);
        QVERIFY(grid && list);
        QCOMPARE(grid->role(), QAccessible::List);
        QCOMPARE(grid->childCount(), 30);
        QCOMPARE(grid->childCount(), list->childCount());
        const QStringList items = a11y::Items(grid, 0, 30);
        QCOMPARE(items, a11y::Items(list, 0, 30));
        QCOMPARE(items.mid(0, 4),
                 (QStringList{"ListItem|row 0|selectable focusable",
                              "ListItem|row 1|selected selectable focusable",
                              "ListItem|row 2|selectable focusable",
                              "ListItem|row 3|selected focused selectable focusable"}));
        QCOMPARE(grid->state().multiSelectable || grid->state().extSelectable, true);

        // Where each item is, and which item is at a point.
        for (int row : {0, 1, 4}) {
            QAccessibleInterface* item = grid->child(row);
            const QRect shown = views.grid->visualRect(views.gridRows.index(row, 0));
            QCOMPARE(item->rect(),
                     QRect(views.grid->viewport()->mapToGlobal(shown.topLeft()), shown.size()));
            QCOMPARE(grid->indexOfChild(item), row);
            QCOMPARE(grid->childAt(item->rect().center().x(), item->rect().center().y()), item);
            QCOMPARE(item->parent(), grid);
            QCOMPARE(grid->child(row), item);  // made once, then kept
        }
        QCOMPARE(grid->indexOfChild(list->child(1)), -1);
        QCOMPARE(grid->focusChild(), grid->child(3));

        // The selection through the table interface, as Qt's list offers it.
        QAccessibleTableInterface* table = grid->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 30);
        QCOMPARE(table->columnCount(), 1);
        QCOMPARE(table->selectedRows(), (QList<int>{1, 3}));
        QCOMPARE(table->selectedRows(), list->tableInterface()->selectedRows());
        QVERIFY(table->selectRow(5));
        QVERIFY(table->unselectRow(1));
        QCOMPARE(table->selectedRows(), (QList<int>{3, 5}));
        QVERIFY(grid->child(5)->state().selected);
        QVERIFY(!grid->child(1)->state().selected);
        QAccessibleTableCellInterface* cell5 = grid->child(5)->tableCellInterface();
        QVERIFY(cell5 && cell5->isSelected());
        QCOMPARE(cell5->rowIndex(), 5);
        QCOMPARE(cell5->table(), grid);
    }

    // Clicks, keys and rows coming and going tell assistive tools what Qt's list view tells.
    void eventsAsListView() {
        TwoViews views(TCellGrid::Flow::Across, QSize(90, 18));
        QVERIFY(QTest::qWaitForWindowActive(&views.window));
        const auto run = [](QAbstractItemView* view, QStringListModel& model) {
            view->setFocus();
            a11y::EventRecorder events(view);
            click(view, 2);
            click(view, 4);
            QTest::keyClick(view, Qt::Key_Home);
            click(view, 6, Qt::ControlModifier);
            model.insertRows(10, 2);
            model.removeRows(20, 3);
            model.setData(model.index(8, 0), QStringLiteral("eight"));
            model.setStringList(numbered(5));
            return events.Take();
        };
        const QStringList grid = run(views.grid, views.gridRows);
        QCOMPARE(grid, run(views.list, views.listRows));
        QCOMPARE(grid, (QStringList{"Focus 2", "SelectionAdd 2", "Focus 4", "SelectionAdd 4",
                                    "SelectionRemove 2", "SelectionAdd 0", "SelectionRemove 4",
                                    "Focus 0", "Focus 6", "SelectionAdd 6", "RowsInserted 10-11",
                                    "RowsRemoved 20-22", "DataChanged 8-8", "ModelReset"}));
    }

    // Several rows at once: each is told, and a great many as one change within the list.
    void selectionOfSeveralRows() {
        TwoViews views(TCellGrid::Flow::Across, QSize(90, 18));
        QVERIFY(QTest::qWaitForWindowActive(&views.window));
        views.grid->setFocus();
        a11y::EventRecorder events(views.grid);
        for (int row : {1, 2, 3}) click(views.grid, row, Qt::ControlModifier);
        events.Take();
        click(views.grid, 0);
        QCOMPARE(events.Take(), (QStringList{"Focus 0", "SelectionAdd 0", "SelectionRemove 1",
                                             "SelectionRemove 2", "SelectionRemove 3"}));
        QTest::keyClick(views.grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(events.Take(), QStringList{"SelectionWithin"});
        // The report table shares the desk's selection; a hidden grid tells nothing of it.
        views.grid->hide();
        views.grid->selectionModel()->clearSelection();
        QCOMPARE(events.Take(), QStringList());
    }

    // Items are made for the rows a client asks for, follow their rows as rows come and go, and
    // go with their rows, the model or the grid: a stale item is never handed out, none is left.
    // The same with accessibility off, when the views send no events at all.
    void itemsFollowRows_data() {
        QTest::addColumn<bool>("active");
        QTest::newRow("accessibility on") << true;
        QTest::newRow("accessibility off") << false;
    }

    void itemsFollowRows() {
        QFETCH(bool, active);
        QGuiApplicationPrivate::platform_integration->accessibility()->setActive(active);
        CountingModel model(numbered(100000));
        auto grid = std::make_unique<TCellGrid>();
        grid->resize(300, 200);
        grid->SetLayout(TCellGrid::Flow::Down, QSize(90, 18));
        grid->setModel(&model);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid.get());
        const QAccessible::Id listId = QAccessible::uniqueId(list);

        // A long list costs what is asked of it.
        model.reads = 0;
        QCOMPARE(list->childCount(), 100000);
        QAccessibleInterface* last = list->child(99999);
        QCOMPARE(last->text(QAccessible::Name), QStringLiteral("row 99999"));
        QCOMPARE(list->childAt(last->rect().center().x(), last->rect().center().y()), nullptr);
        QVERIFY2(model.reads <= 4, qPrintable(QString::number(model.reads)));

        QAccessibleInterface* five = list->child(5);
        QAccessibleInterface* six = list->child(6);
        const QAccessible::Id fiveId = QAccessible::uniqueId(five);
        const QAccessible::Id sixId = QAccessible::uniqueId(six);
        model.insertRows(0, 2);
        QCOMPARE(list->indexOfChild(five), 7);
        QCOMPARE(list->child(7), five);
        QCOMPARE(five->text(QAccessible::Name), QStringLiteral("row 5"));
        QCOMPARE(list->child(5)->text(QAccessible::Name), QStringLiteral("row 3"));
        QCOMPARE(list->child(100001)->text(QAccessible::Name), QStringLiteral("row 99999"));

        model.removeRows(7, 1);  // row 5 goes, and its item with it
        QCOMPARE(QAccessible::accessibleInterface(fiveId), nullptr);
        QCOMPARE(list->child(7), six);
        QCOMPARE(six->text(QAccessible::Name), QStringLiteral("row 6"));

        model.moveRows({}, 7, 1, {}, 0);
        QCOMPARE(list->child(0), six);
        QCOMPARE(list->indexOfChild(six), 0);

        const QAccessible::Id firstId = QAccessible::uniqueId(list->child(1));
        model.setStringList(numbered(3, QStringLiteral("new ")));
        QCOMPARE(QAccessible::accessibleInterface(sixId), nullptr);
        QCOMPARE(QAccessible::accessibleInterface(firstId), nullptr);
        QCOMPARE(list->childCount(), 3);
        QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("new 1"));

        // Another model drops the items of the old one.
        const QAccessible::Id oldId = QAccessible::uniqueId(list->child(2));
        QStringListModel other(numbered(2, QStringLiteral("other ")));
        grid->setModel(&other);
        QCOMPARE(QAccessible::accessibleInterface(oldId), nullptr);
        QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("other 1"));

        const QAccessible::Id itemId = QAccessible::uniqueId(list->child(0));
        grid.reset();
        QCOMPARE(QAccessible::accessibleInterface(itemId), nullptr);
        QCOMPARE(QAccessible::accessibleInterface(listId), nullptr);
        QGuiApplicationPrivate::platform_integration->accessibility()->setActive(true);
    }
};

QTEST_MAIN(TestCellGrid)
#include "test_cell_grid.moc"
