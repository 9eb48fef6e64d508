#pragma once
// The attendee list of the check-in desk (lv1): one set of rows shown in four styles. The
// report style is a table with grid lines; the list and icon styles a grid of cells of one size
// over the same rows and the same selection.
#include <QAbstractTableModel>
#include <QFont>
#include <QPixmap>
#include <QStackedWidget>
#include <QStringList>
#include <array>
#include <memory>
#include <unordered_map>

#include "CheckinRows.h"
#include "CheckinText.h"

class QItemSelectionModel;
class QTableView;

namespace Checkin {

class TCellGrid;

// The rows, the column captions and the pictures. Its data: DisplayRole of column 0 the
// caption, of column n the sub-item n-1; DecorationRole of column 0 the picture in the large-icon
// style; Qt::UserRole of column 0 the picture index.
class TListItems : public QAbstractTableModel, public TRowEdits {
    Q_OBJECT
public:
    TListItems(QStringList columns, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    ViewStyle Style() const { return style_; }
    // Many changes of the rows to come: until EndQuiet the views hear of none of them, and
    // then of all of them in one reset.
    void BeginQuiet();
    void EndQuiet();
    // Replaces every row in one reset, so attached views redraw once. Rows are formatted when
    // first shown.
    void Refill(ViewStyle style, std::shared_ptr<TListSource> rows);
    const TListRow& Row(int row) const;
    const TListSource* Source() const { return source_.get(); }
    // The width of a caption cell in the list and small-icon styles: the widest caption.
    int CaptionWidth() const { return captionWidth_; }
    void SetCaptionWidth(int pixels, const QFont& font);

    // A change of the rows shown, row by row: a row coming in or getting new texts widens the
    // captions when it needs more room.
    void Removing(int row) override;
    void Removed(int row) override;
    void Inserting(int row) override;
    void Inserted(int row) override;
    void Changed(int row) override;

private:
    void widenFor(int row);
    void shiftFormatted(int from, int by);

    QStringList columns_;
    std::shared_ptr<TListSource> source_;
    // The rows formatted so far, by row: only those a view has shown.
    mutable std::unordered_map<int, TListRow> formatted_;
    ViewStyle style_ = ViewStyle::Report;
    int captionWidth_ = 0;
    QFont captionFont_;
    bool quiet_ = false;
    std::array<QPixmap, 3> pictures_;  // il2
};

class TListView : public QStackedWidget {
    Q_OBJECT
public:
    TListView(const QStringList& columns, const QList<int>& widths, QWidget* parent);

    ViewStyle Style() const { return items_->Style(); }
    // Shows the rows in the style: emptied and refilled between one begin and end of update.
    void Fill(ViewStyle style, std::shared_ptr<TListSource> rows);
    // The rows shown now are changing: each change is told to the edits as it happens, and to
    // the views then, or (many) at EndEdits in one reset.
    TRowEdits& BeginEdits(bool many);
    void EndEdits();
    // After a change: the list shows its top with nothing selected, as after a refill.
    void ShowTop();
    int Count() const { return items_->rowCount(); }
    const TListItems* Items() const { return items_; }
    // The caption of the selected row that comes first in the list; false when none is selected.
    bool FirstSelectedCaption(QString* caption) const;

private:
    // The cells of the list and icon styles.
    void layCells(ViewStyle style);
    void attachReport(bool attached);

    TListItems* items_;
    // One selection, whichever view shows the rows.
    QItemSelectionModel* selection_;
    QList<int> widths_;
    QTableView* report_;
    TCellGrid* icons_;
};

}  // namespace Checkin
