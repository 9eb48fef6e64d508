#include "CheckinListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>
#include <limits>

#include "CheckinCellGrid.h"
#include "CheckinPictures.h"

namespace Checkin {

TListItems::TListItems(QStringList columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {
    pictures_ = {DrawPicture(PictureIndex::Waiting), DrawPicture(PictureIndex::CheckedIn),
                 DrawPicture(PictureIndex::NotCheckedIn)};
}

int TListItems::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !source_ ? 0 : source_->Count();
}

const TListRow& TListItems::Row(int row) const {
    auto cached = formatted_.find(row);
    if (cached == formatted_.end())
        cached = formatted_.emplace(row, source_->Format(row, style_)).first;
    return cached->second;
}

int TListItems::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TListItems::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TListRow& row = Row(index.row());
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        if (column == 0)
            return row.caption;
        return column - 1 < row.subItems.size() ? row.subItems.at(column - 1) : QString();
    }
    if (column != 0)
        return {};
    if (role == Qt::UserRole)
        return row.imageIndex;
    // The other styles use an empty picture list, so they show no picture at all.
    if (role == Qt::DecorationRole && style_ == ViewStyle::LargeIcon && row.imageIndex >= 0 &&
        row.imageIndex < int(pictures_.size()))
        return pictures_[size_t(row.imageIndex)];
    return {};
}

QVariant TListItems::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < columns_.size())
        return columns_.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TListItems::Refill(ViewStyle style, std::shared_ptr<TListSource> rows) {
    beginResetModel();
    style_ = style;
    source_ = std::move(rows);
    formatted_.clear();
    endResetModel();
}

void TListItems::BeginQuiet() {
    if (quiet_)
        return;
    beginResetModel();
    quiet_ = true;
}

void TListItems::EndQuiet() {
    if (!quiet_)
        return;
    quiet_ = false;
    formatted_.clear();
    endResetModel();
}

void TListItems::SetCaptionWidth(int pixels, const QFont& font) {
    captionWidth_ = pixels;
    captionFont_ = font;
}

void TListItems::Removing(int row) {
    if (!quiet_)
        beginRemoveRows({}, row, row);
}

void TListItems::Removed(int row) {
    if (quiet_)
        return;
    formatted_.erase(row);
    shiftFormatted(row + 1, -1);
    endRemoveRows();
}

void TListItems::Inserting(int row) {
    if (!quiet_)
        beginInsertRows({}, row, row);
}

void TListItems::Inserted(int row) {
    if (quiet_) {
        widenFor(row);
        return;
    }
    shiftFormatted(row, 1);
    endInsertRows();
    widenFor(row);
}

void TListItems::shiftFormatted(int from, int by) {
    // The rows formatted so far are kept by row number, which a row coming or going shifts.
    // They are those a view has shown, a few screens; more are dropped rather than moved.
    if (formatted_.size() > 2000) {
        formatted_.clear();
        return;
    }
    std::unordered_map<int, TListRow> shifted;
    shifted.reserve(formatted_.size());
    for (auto& [row, texts] : formatted_)
        shifted.emplace(row >= from ? row + by : row, std::move(texts));
    formatted_.swap(shifted);
}

void TListItems::Changed(int row) {
    if (quiet_) {
        widenFor(row);
        return;
    }
    formatted_.erase(row);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    widenFor(row);
}

void TListItems::widenFor(int row) {
    // Captions only ever widen between two refills: a cell a little wider than its caption
    // cuts nothing.
    if (source_ && (style_ == ViewStyle::List || style_ == ViewStyle::SmallIcon))
        captionWidth_ =
            std::max(captionWidth_, source_->CaptionWidth(row, style_, QFontMetrics(captionFont_)));
}

namespace {

// The large-icon cell: the picture over the caption, whose carriage return starts a second line.
// Drawn here rather than by the style, which wraps icon captions to the picture's width and shows
// their first line only.
constexpr QSize kLargeCell(kPictureSize + 40, kPictureSize + 48);

// Captions may hold carriage returns: a line break in the large-icon style, nothing elsewhere.
class CaptionDelegate : public QStyledItemDelegate {
public:
    CaptionDelegate(const TListItems* items, QObject* parent)
        : QStyledItemDelegate(parent), items_(items) {}
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        QString text = QStyledItemDelegate::displayText(value, locale);
        if (items_->Style() == ViewStyle::LargeIcon)
            text.replace(QChar(13), QChar(QChar::LineSeparator));
        else
            text.remove(QChar(13));
        return text;
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (items_->Style() == ViewStyle::LargeIcon)
            return kLargeCell;
        // Every cell as wide as the widest caption: the view takes one size for all rows.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int margin = option.widget ? option.widget->style()->pixelMetric(
                                               QStyle::PM_FocusFrameHMargin, &option, option.widget)
                                         : 1;
        size.setWidth(std::max(size.width(), items_->CaptionWidth() + 2 * margin + 8));
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (items_->Style() != ViewStyle::LargeIcon) {
            paintLine(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QRect cell = item.rect;
        const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!picture.isNull())
            painter->drawPixmap(cell.center().x() - picture.width() / 2, cell.top() + 2, picture);
        const QRect textArea(cell.left() + 2, cell.top() + kPictureSize + 4, cell.width() - 4,
                             cell.bottom() - cell.top() - kPictureSize - 4);
        const bool selected = item.state & QStyle::State_Selected;
        if (selected)
            painter->fillRect(textArea, item.palette.brush(QPalette::Highlight));
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics metrics(item.font);
        int top = textArea.top();
        for (const QString& line : item.text.split(QChar(QChar::LineSeparator))) {
            const QRect lineRect(textArea.left(), top, textArea.width(), metrics.height());
            painter->drawText(lineRect, Qt::AlignHCenter | Qt::AlignTop,
                              metrics.elidedText(line, Qt::ElideRight, textArea.width()));
            top += metrics.height();
        }
        painter->restore();
    }

private:
    // One line of text that always fits its cell, drawn as the style draws it but without
    // laying it out for wrapping and eliding first, which costs several times the drawing.
    void paintLine(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const {
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : nullptr;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                    : QPalette::Inactive;
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        const int margin =
            (style ? style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) : 1) + 1;
        painter->save();
        painter->setFont(option.font);
        painter->setPen(
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(option.rect.adjusted(margin, 0, -margin, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          displayText(index.data(Qt::DisplayRole), option.locale));
        painter->restore();
        if (style && (option.state & QStyle::State_HasFocus)) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor =
                option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

    const TListItems* items_;
};

}  // namespace

TListView::TListView(const QStringList& columns, const QList<int>& widths, QWidget* parent)
    : QStackedWidget(parent), items_(new TListItems(columns, this)) {
    selection_ = new QItemSelectionModel(items_, this);
    report_ = new QTableView(this);
    report_->setObjectName(QStringLiteral("lv1Report"));
    attachReport(true);
    report_->setShowGrid(true);
    report_->setSelectionBehavior(QAbstractItemView::SelectRows);
    report_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    report_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    report_->setWordWrap(false);
    report_->verticalHeader()->hide();
    report_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    report_->verticalHeader()->setDefaultSectionSize(18);
    report_->horizontalHeader()->setHighlightSections(false);
    widths_ = widths;
    for (int i = 0; i < widths.size(); ++i) report_->setColumnWidth(i, widths.at(i));

    icons_ = new TCellGrid(this);
    icons_->setObjectName(QStringLiteral("lv1Icons"));
    icons_->setModel(items_);
    QItemSelectionModel* own = icons_->selectionModel();
    icons_->setSelectionModel(selection_);
    delete own;
    icons_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    icons_->setItemDelegate(new CaptionDelegate(items_, icons_));

    addWidget(report_);
    addWidget(icons_);
    setCurrentWidget(report_);
}

void TListView::Fill(ViewStyle style, std::shared_ptr<TListSource> rows) {
    setUpdatesEnabled(false);
    if (rows && (style == ViewStyle::List || style == ViewStyle::SmallIcon))
        items_->SetCaptionWidth(rows->WidestCaption(style, icons_->fontMetrics()), icons_->font());
    if (style != ViewStyle::Report)
        attachReport(false);
    items_->Refill(style, std::move(rows));
    if (style == ViewStyle::Report)
        attachReport(true);
    else
        layCells(style);
    setCurrentWidget(style == ViewStyle::Report ? static_cast<QWidget*>(report_) : icons_);
    ShowTop();
    setUpdatesEnabled(true);
}

void TListView::attachReport(bool attached) {
    // A table keeps a section per row in its header, which every row coming or going moves:
    // the table follows the rows only while it shows them.
    if (attached == (report_->model() == items_))
        return;
    QItemSelectionModel* own = report_->selectionModel();
    report_->setModel(attached ? items_ : nullptr);
    if (own && own != selection_)
        delete own;
    if (!attached)
        return;
    own = report_->selectionModel();
    report_->setSelectionModel(selection_);
    if (own != selection_)
        delete own;
    for (int i = 0; i < widths_.size(); ++i) report_->setColumnWidth(i, widths_.at(i));
}

void TListView::layCells(ViewStyle style) {
    if (style == ViewStyle::LargeIcon) {
        icons_->setIconSize(QSize(kPictureSize, kPictureSize));
        icons_->SetLayout(TCellGrid::Flow::Across, kLargeCell);
        return;
    }
    // The list style fills a column, then the next to the right; small icons fill a line,
    // then the next below. Every cell takes the size of the first, as wide as the widest
    // caption.
    icons_->setIconSize(QSize(1, 16));
    const QSize cell =
        items_->rowCount() > 0 ? icons_->SizeHintOf(items_->index(0, 0)) : icons_->Cell();
    icons_->SetLayout(style == ViewStyle::List ? TCellGrid::Flow::Down : TCellGrid::Flow::Across,
                      cell);
}

TRowEdits& TListView::BeginEdits(bool many) {
    if (many)
        items_->BeginQuiet();
    return *items_;
}

void TListView::EndEdits() {
    items_->EndQuiet();
}

void TListView::ShowTop() {
    // The table lays itself out again on a timer after rows come or go; done now, the list is
    // drawn once, not a second time when the timer fires after the first drawing.
    if (report_->model() == items_)
        report_->doItemsLayout();
    selection_->clear();
    if (Style() == ViewStyle::List || Style() == ViewStyle::SmallIcon)
        layCells(Style());
    report_->verticalScrollBar()->setValue(0);
    icons_->verticalScrollBar()->setValue(0);
    icons_->horizontalScrollBar()->setValue(0);
}

bool TListView::FirstSelectedCaption(QString* caption) const {
    int first = std::numeric_limits<int>::max();
    for (const QModelIndex& index : selection_->selectedIndexes())
        first = std::min(first, index.row());
    if (first == std::numeric_limits<int>::max() || first >= items_->rowCount())
        return false;
    *caption = items_->Row(first).caption;
    return true;
}

}  // namespace Checkin
