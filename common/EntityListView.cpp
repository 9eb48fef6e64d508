/*
 * Builds and fills the read-only report tables that entity lists show. NewReportView sets up a
 * QTableWidget with one column per TListColumn. AppendRow adds a row at the end and hands it to
 * SetRowTexts, which creates any missing cells. SelectedRow and CellText read back the selection
 * and a cell's text.
 */
#include "EntityListView.h"

#include <QHeaderView>
#include <QTableWidget>

QTableWidget* NewReportView(QWidget* parent, const QString& name,
                            const QList<TListColumn>& columns) {
    auto* view = new QTableWidget(parent);
    view->setObjectName(name);
    view->setColumnCount(int(columns.size()));
    QStringList headers;
    for (const TListColumn& c : columns) headers << c.Header;
    view->setHorizontalHeaderLabels(headers);
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].Width > 0)
            view->setColumnWidth(i, columns[i].Width);
    view->verticalHeader()->setVisible(false);
    // Rows are the font's line height plus 6 pixels (22 for a 16-pixel font), and the row headers
    // are hidden.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(false);
    view->setShowGrid(true);
    view->setWordWrap(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return view;
}

int SelectedRow(const QTableWidget* view) {
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // Keeps the smallest selected row index, so the answer stays -1 when nothing is selected;
    // single selection leaves at most one row to compare.
    int first = -1;
    for (const QModelIndex& i : rows)
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

int AppendRow(QTableWidget* view, const QStringList& texts) {
    const int row = view->rowCount();
    view->insertRow(row);
    SetRowTexts(view, row, texts);
    return row;
}

void SetRowTexts(QTableWidget* view, int row, const QStringList& texts) {
    for (int c = 0; c < view->columnCount(); ++c) {
        QTableWidgetItem* item = view->item(row, c);
        // Cells made here are enabled and selectable but not editable. Texts beyond the column
        // count are dropped, and missing texts blank their cells: three columns and {"a"} give
        // "a", "", "".
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            view->setItem(row, c, item);
        }
        item->setText(c < texts.size() ? texts[c] : QString());
    }
}

QString CellText(const QTableWidget* view, int row, int column) {
    const QTableWidgetItem* item = view->item(row, column);
    return item ? item->text() : QString();
}
