#pragma once
// The report-style list that shows entity rows: a caption column and sub-items, whole-row
// selection, grid lines, read-only unless a caller opens cells for editing.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class QTableWidget;
class QWidget;

struct TListColumn {
    QString Header;
    int Width;  // 0: the default width
};

QTableWidget* NewReportView(QWidget* parent, const QString& name,
                            const QList<TListColumn>& columns);

// The first selected row (the list view's Selected), or -1.
int SelectedRow(const QTableWidget* view);

// Appends a row with the caption and sub-items; answers its index. Cells are selectable and
// read-only.
int AppendRow(QTableWidget* view, const QStringList& texts);

// Sets the texts of a row's cells, from the caption on.
void SetRowTexts(QTableWidget* view, int row, const QStringList& texts);

// The text of a cell ("" for a missing one).
QString CellText(const QTableWidget* view, int row, int column);
