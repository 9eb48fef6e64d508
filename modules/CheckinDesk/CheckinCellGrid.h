#pragma once
// A view of the rows of a model as cells of one size, placed one after another in lines that
// wrap at the edge of the view: row by row (a line across, then the next below) or column by
// column (a line down, then the next to the right). Where a row stands follows from its number,
// so rows coming and going, however many the model holds, cost what the screen shows.
// Assistive tools see it as a list of its rows (CheckinCellGridAccessible.h).
#include <QAbstractItemView>
#include <QList>

namespace Checkin {

class TCellGridAccessible;

class TCellGrid : public QAbstractItemView {
    Q_OBJECT
public:
    enum class Flow { Across, Down };

    explicit TCellGrid(QWidget* parent = nullptr);
    ~TCellGrid() override;

    void SetLayout(Flow flow, QSize cell);
    Flow LayoutFlow() const { return flow_; }
    QSize Cell() const { return cell_; }
    // The size the delegate asks for the row's cell.
    QSize SizeHintOf(const QModelIndex& index) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void setModel(QAbstractItemModel* model) override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    friend class TCellGridAccessible;

    int count() const;
    // Cells in one line, and lines, for the viewport's size now.
    int perLine() const;
    int lines() const;
    // The cell of a row, and the row whose cell holds a point, in content coordinates.
    QRect cellOf(int row) const;
    int rowAt(QPoint content) const;
    // The rows whose cells meet a rectangle of content coordinates, in order.
    QList<std::pair<int, int>> rowRangesIn(const QRect& content) const;
    QPoint offset() const;
    void relayout();
    // Rows came or went, or changed places: the accessible items follow them.
    void rowsMovedOn();

    // What this grid connected to its model; the base view keeps connections of its own there.
    QList<QMetaObject::Connection> modelConnections_;
    // The accessible interface, while a client has asked for one.
    TCellGridAccessible* accessible_ = nullptr;
    Flow flow_ = Flow::Across;
    QSize cell_{64, 18};
};

}  // namespace Checkin
