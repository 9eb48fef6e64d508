/*
 * Lays a model's rows out as equal cells in lines that wrap at the viewport's edge, working out
 * each cell from the row's number and the viewport's size alone. Painting, hit tests, rubber-band
 * selection and key moves each visit only the rows in the rectangle concerned, through
 * rowRangesIn, cellOf and rowAt. After any change to layout, model, rows or size, relayout resets
 * the scroll bars and repaints. The grid keeps its own model connections beside the base view's,
 * and passes row moves, focus and selection on to its accessible interface, which sets accessible_
 * while it exists.
 */
#include "CheckinCellGrid.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "CheckinCellGridAccessible.h"

namespace Checkin {

TCellGrid::TCellGrid(QWidget* parent) : QAbstractItemView(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Installs the factory once per library, and a client that asks about the grid gets a
    // TCellGridAccessible, which sets accessible_ when it is made.
    InstallCellGridAccessible();
}

TCellGrid::~TCellGrid() {
    // Its items die with it, while the grid they read is still whole.
    if (accessible_)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible_));
}

void TCellGrid::SetLayout(Flow flow, QSize cell) {
    if (flow == flow_ && cell == cell_)
        return;
    flow_ = flow;
    // At least 1×1, so every division by the cell's width or height in perLine, rowAt,
    // rowRangesIn, moveCursor and updateGeometries has a nonzero divisor.
    cell_ = cell.expandedTo(QSize(1, 1));
    relayout();
}

QSize TCellGrid::SizeHintOf(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return itemDelegateForIndex(index)->sizeHint(option, index);
}

void TCellGrid::setModel(QAbstractItemModel* model) {
    // Only the grid's own connections go: the base view's follow the model it keeps.
    for (const QMetaObject::Connection& connection : std::as_const(modelConnections_))
        disconnect(connection);
    modelConnections_.clear();
    // Items made for the old model are dropped before the base view switches, so none keeps a row
    // number from the old model.
    if (accessible_)
        accessible_->DropRows();
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    // Removed, reordered and moved rows all take one path: the accessible items are re-keyed to
    // their rows' new numbers, then the layout is redone. Inserted rows come through the
    // rowsInserted override instead.
    const auto moved = [this] {
        rowsMovedOn();
        relayout();
    };
    modelConnections_ = {connect(model, &QAbstractItemModel::rowsRemoved, this, moved),
                         connect(model, &QAbstractItemModel::layoutChanged, this, moved),
                         connect(model, &QAbstractItemModel::rowsMoved, this, moved)};
    relayout();
}

void TCellGrid::reset() {
    if (accessible_)
        accessible_->DropRows();
    QAbstractItemView::reset();
    relayout();
}

void TCellGrid::rowsInserted(const QModelIndex& parent, int start, int end) {
    rowsMovedOn();
    QAbstractItemView::rowsInserted(parent, start, end);
    relayout();
}

void TCellGrid::rowsMovedOn() {
    if (accessible_)
        accessible_->RowsMoved();
}

void TCellGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    // As Qt's list view tells it: the current row takes the focus while the grid has it.
    if (QAccessible::isActive() && current.isValid() && current.parent() == rootIndex() &&
        hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void TCellGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    // The grid shares its selection with the report table: only what shows tells.
    if (QAccessible::isActive() && isVisible())
        TellSelectionChange(this, selected, deselected);
}

void TCellGrid::relayout() {
    updateGeometries();
    viewport()->update();
}

int TCellGrid::count() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int TCellGrid::perLine() const {
    const QSize room = viewport()->size();
    // At least one cell per line, even when the viewport is narrower than a cell. Example: width
    // 200 and cells 64 wide give 3 per line.
    return std::max(
        1, flow_ == Flow::Across ? room.width() / cell_.width() : room.height() / cell_.height());
}

int TCellGrid::lines() const {
    const int across = perLine();
    // Rounds up, so a part-filled last line counts: 10 rows at 3 per line give 4 lines.
    return (count() + across - 1) / across;
}

QRect TCellGrid::cellOf(int row) const {
    const int line = row / perLine(), place = row % perLine();
    if (flow_ == Flow::Across)
        return {QPoint(place * cell_.width(), line * cell_.height()), cell_};
    return {QPoint(line * cell_.width(), place * cell_.height()), cell_};
}

int TCellGrid::rowAt(QPoint content) const {
    if (content.x() < 0 || content.y() < 0)
        return -1;
    // In Down flow the y coordinate picks the place and the x coordinate picks the line, hence the
    // swap.
    int line = content.y() / cell_.height(), place = content.x() / cell_.width();
    if (flow_ == Flow::Down)
        std::swap(line, place);
    // A point beyond the last place of a line, in the space left past the wrap, hits no row.
    if (place >= perLine())
        return -1;
    const int row = line * perLine() + place;
    return row < count() ? row : -1;
}

QList<std::pair<int, int>> TCellGrid::rowRangesIn(const QRect& content) const {
    QList<std::pair<int, int>> ranges;
    const int n = count();
    if (n == 0 || content.isEmpty())
        return ranges;
    // Lines run down the content when the cells go across, and to the right when they go down.
    const bool across = flow_ == Flow::Across;
    const int lineSize = across ? cell_.height() : cell_.width();
    const int placeSize = across ? cell_.width() : cell_.height();
    const int lineFrom = across ? content.top() : content.left();
    const int lineTo = across ? content.bottom() : content.right();
    const int placeFrom = across ? content.left() : content.top();
    const int placeTo = across ? content.right() : content.bottom();
    // Negative coordinates are clamped to line or place 0. A rectangle lying wholly above or left
    // of the content is turned away by the check below, and one lying past the last line leaves
    // firstLine above lastLine, so the loop adds nothing.
    const int firstLine = std::max(0, lineFrom / lineSize);
    const int lastLine = std::min(lines() - 1, std::max(0, lineTo) / lineSize);
    const int firstPlace = std::max(0, placeFrom / placeSize);
    const int lastPlace = std::min(perLine() - 1, std::max(0, placeTo) / placeSize);
    if (lineTo < 0 || placeTo < 0 || firstPlace > lastPlace)
        return ranges;
    for (int line = firstLine; line <= lastLine; ++line) {
        const int first = line * perLine() + firstPlace;
        // The last line may be only part full, so the range stops at the last row.
        const int last = std::min(n - 1, line * perLine() + lastPlace);
        if (first <= last)
            ranges.append({first, last});
    }
    return ranges;
}

QPoint TCellGrid::offset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QRect TCellGrid::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.row() >= count())
        return {};
    // Content position minus the scroll offset gives viewport coordinates; rows outside the root
    // or past the count get an empty rectangle.
    return cellOf(index.row()).translated(-offset());
}

QModelIndex TCellGrid::indexAt(const QPoint& point) const {
    const int row = rowAt(point + offset());
    return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
}

void TCellGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QRect cell = visualRect(index);
    if (cell.isEmpty())
        return;
    const QRect room = viewport()->rect();
    // start and end are in viewport coordinates. EnsureVisible scrolls only when the cell hangs
    // over an edge, bringing that edge in line: a cell whose top is at -10 moves the bar back by
    // 10.
    const auto scroll = [&](QScrollBar* bar, int start, int end, int size) {
        if (hint == PositionAtTop || (hint == EnsureVisible && start < 0))
            bar->setValue(bar->value() + start);
        else if (hint == PositionAtBottom || (hint == EnsureVisible && end > size))
            bar->setValue(bar->value() + end - size);
        else if (hint == PositionAtCenter)
            bar->setValue(bar->value() + (start + end - size) / 2);
    };
    scroll(horizontalScrollBar(), cell.left(), cell.right() + 1, room.width());
    scroll(verticalScrollBar(), cell.top(), cell.bottom() + 1, room.height());
}

QModelIndex TCellGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int n = count();
    if (n == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    const bool across = flow_ == Flow::Across;
    const int line = perLine();
    // A page is a line's cells times the whole lines that fit: 3 per line, a 100 px high viewport
    // and 18 px cells give 5 lines, so 15 rows.
    const int page = line * std::max(1, across ? viewport()->height() / cell_.height()
                                               : viewport()->width() / cell_.width());
    int row = current.row();
    switch (action) {
        case MoveLeft:
            // In Down flow, left and right cross from line to line, so each step is a whole line
            // of rows.
            row -= across ? 1 : line;
            break;
        case MoveRight:
            row += across ? 1 : line;
            break;
        case MoveUp:
            row -= across ? line : 1;
            break;
        case MoveDown:
            row += across ? line : 1;
            break;
        case MovePageUp:
            row -= page;
            break;
        case MovePageDown:
            row += page;
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = n - 1;
            break;
        default:
            break;
    }
    // Moves past either end stop on the first or last row.
    return model()->index(std::clamp(row, 0, n - 1), 0, rootIndex());
}

int TCellGrid::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int TCellGrid::verticalOffset() const {
    return verticalScrollBar()->value();
}

bool TCellGrid::isIndexHidden(const QModelIndex&) const {
    return false;
}

void TCellGrid::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    QItemSelection chosen;
    // A rubber band may be drawn backwards, so the rectangle is normalized, then moved into
    // content coordinates.
    for (const auto& [first, last] : rowRangesIn(rect.normalized().translated(offset())))
        chosen.select(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    selectionModel()->select(chosen, flags);
}

QRegion TCellGrid::visualRegionForSelection(const QItemSelection&) const {
    return viewport()->rect();
}

void TCellGrid::updateGeometries() {
    const QSize room = viewport()->size();
    // The along bar scrolls through lines. The across bar has room only when one cell is wider, or
    // taller, than the viewport, since perLine is then 1. Example in Across flow: 10 lines of 18
    // px in a 100 px high viewport give a range of 0 to 80.
    const int extent = lines() * (flow_ == Flow::Across ? cell_.height() : cell_.width());
    QScrollBar* along = flow_ == Flow::Across ? verticalScrollBar() : horizontalScrollBar();
    QScrollBar* across = flow_ == Flow::Across ? horizontalScrollBar() : verticalScrollBar();
    const int alongRoom = flow_ == Flow::Across ? room.height() : room.width();
    const int acrossRoom = flow_ == Flow::Across ? room.width() : room.height();
    const int alongCell = flow_ == Flow::Across ? cell_.height() : cell_.width();
    const int acrossCell = flow_ == Flow::Across ? cell_.width() : cell_.height();
    along->setRange(0, std::max(0, extent - alongRoom));
    along->setPageStep(alongRoom);
    along->setSingleStep(alongCell);
    across->setRange(0, std::max(0, acrossCell - acrossRoom));
    across->setPageStep(acrossRoom);
    across->setSingleStep(std::max(1, acrossCell / 4));
    QAbstractItemView::updateGeometries();
}

void TCellGrid::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    relayout();
}

void TCellGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    // Only rows whose cells meet the damaged rectangle are painted, found in content coordinates
    // and drawn at their viewport rectangles.
    for (const auto& [first, last] : rowRangesIn(event->rect().translated(offset()))) {
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model()->index(row, 0, rootIndex());
            QStyleOptionViewItem item = option;
            item.rect = visualRect(index);
            if (selectionModel() && selectionModel()->isSelected(index))
                item.state |= QStyle::State_Selected;
            if (focused && index == current)
                item.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(index)->paint(&painter, item, index);
        }
    }
}

}  // namespace Checkin
