#include "CheckinCellGridAccessible.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <algorithm>

#include "CheckinCellGrid.h"

namespace Checkin {

namespace {

// The rows of the root that a selection covers in the column the grid shows, in order.
QList<int> rowsIn(const QItemSelection& selection, const QModelIndex& root) {
    QList<int> rows;
    for (const QItemSelectionRange& range : selection)
        if (range.isValid() && range.parent() == root && range.left() == 0)
            for (int row = range.top(); row <= range.bottom(); ++row) rows.append(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// One row of the grid as a list item.
class TGridRow : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TGridRow(TCellGrid* grid, const QModelIndex& index) : grid_(grid), index_(index) {}

    // The item still stands for a row of the grid: its row was not removed, and the grid shows
    // the same model under the same root.
    bool isValid() const override {
        return grid_ && index_.isValid() && index_.model() == grid_->model() &&
               index_.parent() == grid_->rootIndex() && index_.column() == 0;
    }
    int Row() const { return index_.row(); }
    const TCellGrid* Grid() const { return grid_; }

    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QAccessibleInterface* list = parent();
        return list ? list->window() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        if (kind == QAccessible::Description)
            return index_.data(Qt::AccessibleDescriptionRole).toString();
        if (kind != QAccessible::Name)
            return {};
        const QString told = index_.data(Qt::AccessibleTextRole).toString();
        return told.isEmpty() ? shownText() : told;
    }

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect cell = grid_->visualRect(index_);
        return cell.isNull() ? QRect()
                             : QRect(grid_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (!grid_->isVisible() || !grid_->viewport()->rect().intersects(grid_->visualRect(index_)))
            state.invisible = true;
        state.selected = isSelected();
        // As Qt's views have it: the current row is the focused item.
        const QModelIndex current =
            grid_->selectionModel() ? grid_->selectionModel()->currentIndex() : QModelIndex();
        state.focused = current.isValid() && current.row() == index_.row() &&
                        current.parent() == index_.parent();
        if (index_.flags() & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            state.multiSelectable = grid_->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = grid_->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override {
        return isValid() && grid_->selectionModel() &&
               grid_->selectionModel()->isSelected(QModelIndex(index_));
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return isValid() ? index_.row() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // The text the cell shows, as its delegate makes it, its lines and padding read as blanks.
    QString shownText() const {
        const QVariant value = index_.data(Qt::DisplayRole);
        const auto* delegate =
            qobject_cast<const QStyledItemDelegate*>(grid_->itemDelegateForIndex(index_));
        QString text = delegate ? delegate->displayText(value, grid_->locale()) : value.toString();
        text.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));
        return text.simplified();
    }

    QPointer<TCellGrid> grid_;
    QPersistentModelIndex index_;
};

QAccessibleInterface* gridFactory(const QString& className, QObject* object) {
    // Called for every class of every object asked about: the name is compared first. The cast
    // finds only this library's grids, since each library that links the grid has its own.
    if (className != QLatin1String(TCellGrid::staticMetaObject.className()))
        return nullptr;
    auto* grid = qobject_cast<TCellGrid*>(object);
    return grid ? new TCellGridAccessible(grid) : nullptr;
}

// Runs when the library unloads (or the process ends).
struct FactoryRemover {
    ~FactoryRemover() { QAccessible::removeFactory(gridFactory); }
};

// More rows than this changing at once are told as one change within the list.
constexpr int kRowsToldOneByOne = 8;

}  // namespace

void InstallCellGridAccessible() {
    // Qt keeps a factory once however often it is installed; the list the application clears
    // when it ends, so installing again keeps a later application served.
    QAccessible::installFactory(gridFactory);
    // Made after the install, so that it is destroyed before Qt's list of factories is.
    static const FactoryRemover remover;
}

void TellSelectionChange(TCellGrid* grid, const QItemSelection& selected,
                         const QItemSelection& deselected) {
    const QList<int> added = rowsIn(selected, grid->rootIndex());
    const QList<int> removed = rowsIn(deselected, grid->rootIndex());
    if (added.size() + removed.size() > kRowsToldOneByOne) {
        QAccessibleEvent event(grid, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
        return;
    }
    // Added before removed, as Qt's views tell it.
    for (int row : added) {
        QAccessibleEvent event(grid, QAccessible::SelectionAdd);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    }
    for (int row : removed) {
        QAccessibleEvent event(grid, QAccessible::SelectionRemove);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    }
}

TCellGridAccessible::TCellGridAccessible(TCellGrid* grid)
    : QAccessibleWidget(grid, QAccessible::List) {
    grid->accessible_ = this;
}

TCellGridAccessible::~TCellGridAccessible() {
    DropRows();
    if (TCellGrid* list = grid(); list && list->accessible_ == this)
        list->accessible_ = nullptr;
}

TCellGrid* TCellGridAccessible::grid() const {
    return qobject_cast<TCellGrid*>(object());
}

void TCellGridAccessible::DropRows() const {
    const QHash<int, QAccessible::Id> made = std::exchange(rows_, {});
    for (QAccessible::Id id : made) QAccessible::deleteAccessibleInterface(id);
}

void TCellGridAccessible::RowsMoved() const {
    const QHash<int, QAccessible::Id> made = std::exchange(rows_, {});
    for (QAccessible::Id id : made) {
        const auto* item = static_cast<const TGridRow*>(QAccessible::accessibleInterface(id));
        if (item && item->isValid() && !rows_.contains(item->Row()))
            rows_.insert(item->Row(), id);
        else if (item)
            QAccessible::deleteAccessibleInterface(id);
    }
}

QAccessible::State TCellGridAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    if (const TCellGrid* list = grid()) {
        state.multiSelectable = list->selectionMode() == QAbstractItemView::MultiSelection;
        state.extSelectable = list->selectionMode() == QAbstractItemView::ExtendedSelection;
    }
    return state;
}

int TCellGridAccessible::rowCount() const {
    const TCellGrid* list = grid();
    return list && list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
}

int TCellGridAccessible::childCount() const {
    return rowCount();
}

QAccessibleInterface* TCellGridAccessible::child(int index) const {
    TCellGrid* list = grid();
    if (!list || index < 0 || index >= rowCount())
        return nullptr;
    if (const auto found = rows_.constFind(index); found != rows_.cend()) {
        auto* item = static_cast<TGridRow*>(QAccessible::accessibleInterface(*found));
        if (item && item->isValid() && item->Row() == index)
            return item;
        // Rows moved without the grid telling: the items are put right before one is handed out.
        RowsMoved();
        if (const auto again = rows_.constFind(index); again != rows_.cend())
            return QAccessible::accessibleInterface(*again);
    }
    auto* item = new TGridRow(list, list->model()->index(index, 0, list->rootIndex()));
    rows_.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int TCellGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Only this library's items can be this grid's: another library's have a type of their own.
    const auto* item = dynamic_cast<const TGridRow*>(child);
    if (!item || item->Grid() != grid() || !item->isValid())
        return -1;
    const auto found = rows_.constFind(item->Row());
    return found != rows_.cend() && QAccessible::accessibleInterface(*found) == child ? item->Row()
                                                                                      : -1;
}

QAccessibleInterface* TCellGridAccessible::childAt(int x, int y) const {
    // The base class would ask every row for its rectangle.
    const TCellGrid* list = grid();
    if (!list)
        return nullptr;
    const QPoint point = list->viewport()->mapFromGlobal(QPoint(x, y));
    if (!list->viewport()->rect().contains(point))
        return nullptr;
    const QModelIndex index = list->indexAt(point);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* TCellGridAccessible::focusChild() const {
    const TCellGrid* list = grid();
    const QModelIndex current = list ? list->currentIndex() : QModelIndex();
    return current.isValid() ? child(current.row()) : nullptr;
}

void* TCellGridAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* TCellGridAccessible::cellAt(int row, int column) const {
    return column == 0 ? child(row) : nullptr;
}

QList<int> TCellGridAccessible::selectedRows() const {
    const TCellGrid* list = grid();
    if (!list || !list->selectionModel())
        return {};
    return rowsIn(list->selectionModel()->selection(), list->rootIndex());
}

int TCellGridAccessible::selectedRowCount() const {
    return int(selectedRows().size());
}

int TCellGridAccessible::selectedCellCount() const {
    return selectedRowCount();
}

QList<QAccessibleInterface*> TCellGridAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows())
        if (QAccessibleInterface* item = child(row))
            cells.append(item);
    return cells;
}

QString TCellGridAccessible::columnDescription(int column) const {
    const TCellGrid* list = grid();
    return list && list->model() && column == 0
               ? list->model()->headerData(0, Qt::Horizontal).toString()
               : QString();
}

QString TCellGridAccessible::rowDescription(int row) const {
    const TCellGrid* list = grid();
    return list && list->model() ? list->model()->headerData(row, Qt::Vertical).toString()
                                 : QString();
}

bool TCellGridAccessible::isRowSelected(int row) const {
    const TCellGrid* list = grid();
    return list && list->model() && list->selectionModel() &&
           list->selectionModel()->isSelected(list->model()->index(row, 0, list->rootIndex()));
}

bool TCellGridAccessible::selectRow(int row) {
    TCellGrid* list = grid();
    if (!list || !list->model() || !list->selectionModel() ||
        list->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
    if (!index.isValid())
        return false;
    if (list->selectionMode() == QAbstractItemView::SingleSelection)
        list->selectionModel()->clearSelection();
    list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

bool TCellGridAccessible::unselectRow(int row) {
    TCellGrid* list = grid();
    if (!list || !list->model() || !list->selectionModel())
        return false;
    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
    if (!index.isValid())
        return false;
    list->selectionModel()->select(index,
                                   QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

void TCellGridAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
    // The view tells of rows coming and going before the grid's own slots run: the items are
    // put right here already, before a client reads the change. The view tells a reset also
    // when rows only changed places; items whose rows are gone go then, the others stay.
    switch (event->modelChangeType()) {
        case QAccessibleTableModelChangeEvent::ModelReset:
        case QAccessibleTableModelChangeEvent::RowsInserted:
        case QAccessibleTableModelChangeEvent::RowsRemoved:
            RowsMoved();
            break;
        default:
            break;
    }
}

}  // namespace Checkin
