#pragma once
// The attendee list of the check-in desk (lv1): one set of rows shown in four styles. The
// report style is a table with grid lines; the list and icon styles a list view over the same
// rows and the same selection.
#include <QAbstractTableModel>
#include <QPixmap>
#include <QStackedWidget>
#include <QStringList>
#include <array>
#include <memory>
#include <unordered_map>

#include "CheckinRows.h"
#include "CheckinText.h"

class QListView;
class QTableView;

namespace Checkin {

// The rows, the column captions and the pictures. Its data: DisplayRole of column 0 the
// caption, of column n the sub-item n-1; DecorationRole of column 0 the picture in the large-icon
// style; Qt::UserRole of column 0 the picture index.
class TListItems : public QAbstractTableModel {
    Q_OBJECT
public:
    TListItems(QStringList columns, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    ViewStyle Style() const { return style_; }
    // Replaces every row in one reset, so attached views redraw once. Rows are formatted when
    // first shown.
    void Refill(ViewStyle style, std::shared_ptr<TListSource> rows);
    const TListRow& Row(int row) const;
    const TListSource* Source() const { return source_.get(); }
    // The width of a caption cell in the list and small-icon styles: the widest caption.
    int CaptionWidth() const { return captionWidth_; }
    void SetCaptionWidth(int pixels) { captionWidth_ = pixels; }

private:
    QStringList columns_;
    std::shared_ptr<TListSource> source_;
    // The rows formatted so far, by row: only those a view has shown.
    mutable std::unordered_map<int, TListRow> formatted_;
    ViewStyle style_ = ViewStyle::Report;
    int captionWidth_ = 0;
    std::array<QPixmap, 3> pictures_;  // il2
};

class TListView : public QStackedWidget {
    Q_OBJECT
public:
    TListView(const QStringList& columns, const QList<int>& widths, QWidget* parent);

    ViewStyle Style() const { return items_->Style(); }
    // Shows the rows in the style: emptied and refilled between one begin and end of update.
    void Fill(ViewStyle style, std::shared_ptr<TListSource> rows);
    int Count() const { return items_->rowCount(); }
    const TListItems* Items() const { return items_; }
    // The caption of the selected row that comes first in the list; false when none is selected.
    bool FirstSelectedCaption(QString* caption) const;

private:
    TListItems* items_;
    QTableView* report_;
    QListView* icons_;
};

}  // namespace Checkin
