#pragma once
// What assistive tools see of a TCellGrid: Qt gives a view of one's own no interface of its
// rows, so the grid brings its own, shaped as Qt's list view's is: a list with one item per row
// of the root, named by the text its cell shows, whose rectangle is the cell's and whose states
// follow the selection and the current row. The selection is offered through the table
// interface, one column wide, as Qt's list does.
//
// Items are made only for the rows a client asks for and kept, by row, until their rows go, so
// a long list costs nothing while no client asks. An item holds a persistent index: rows coming
// and going move it with its row, and an item whose row was removed is deleted.
#include <QAccessibleWidget>
#include <QHash>

class QItemSelection;

namespace Checkin {

class TCellGrid;

// Puts the factory that gives every TCellGrid of this library its interface into Qt's list,
// once however often it is called; it leaves the list again when the library unloads, since the
// list would otherwise keep a pointer into unmapped code.
void InstallCellGridAccessible();

// Tells assistive tools which rows a change of the selection selected and deselected.
void TellSelectionChange(TCellGrid* grid, const QItemSelection& selected,
                         const QItemSelection& deselected);

class TCellGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TCellGridAccessible(TCellGrid* grid);
    ~TCellGridAccessible() override;

    // The rows moved: every item follows its row, the items of removed rows are deleted.
    void RowsMoved() const;
    // Every item is deleted: the model was reset or replaced.
    void DropRows() const;

    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    TCellGrid* grid() const;

    // The items made so far: row -> the id Qt's cache keeps the item under.
    mutable QHash<int, QAccessible::Id> rows_;
};

}  // namespace Checkin
