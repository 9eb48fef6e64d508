#include "CheckinRows.h"

#include <QFontMetrics>
#include <algorithm>

#include "Gbk.h"
#include "TClientDataSet.h"

namespace Checkin {

int TRowList::WidestCaption(ViewStyle, const QFontMetrics& metrics) const {
    int widest = 0;
    for (const TListRow& row : rows_) {
        QString caption = row.caption;
        caption.remove(QChar(13));
        widest = std::max(widest, metrics.horizontalAdvance(caption));
    }
    return widest;
}

TDataSetRows::TDataSetRows(std::unique_ptr<TClientDataSet> rows, const TRowFields& fields)
    : rows_(std::move(rows)) {
    // Fields are found once: a lookup by name compares every column without regard to case.
    number_ = rows_->FieldByName(QStringLiteral("CardId"));
    name_ = rows_->FieldByName(fields.nameField);
    time_ = rows_->FieldByName(QStringLiteral("QdTime"));
    checkedIn_ = rows_->FieldByName(QStringLiteral("IsQd"));
    for (const QString& field : fields.subItemFields)
        subItems_.push_back(rows_->FieldByName(field));
}

TDataSetRows::~TDataSetRows() = default;

int TDataSetRows::Count() const {
    return rows_->RecordCount();
}

TListRow TDataSetRows::Format(int row, ViewStyle style) const {
    rows_->SetRecNo(row + 1);
    TListRow out;
    const QString timeText = TimeText(time_);
    out.caption = ItemCaption(style, number_->AsString(), name_->AsString(), timeText);
    out.subItems.reserve(qsizetype(subItems_.size()) + 1);
    for (const TField* field : subItems_) out.subItems.append(field->AsString());
    out.subItems.append(timeText);
    if (style == ViewStyle::LargeIcon)
        out.imageIndex = checkedIn_->AsBoolean() ? 1 : 2;
    return out;
}

int TDataSetRows::WidestCaption(ViewStyle style, const QFontMetrics& metrics) const {
    // The captions that are longest in GBK bytes are measured, each with a full time: padding
    // and widths are counted in those bytes, and the time of a row may be filled in later.
    const QString fullTime = QStringLiteral("2000-00-00 00:00:00");
    struct Candidate {
        int bytes;
        int row;
    };
    std::vector<Candidate> longest;
    const int n = Count();
    for (int r = 0; r < n; ++r) {
        rows_->SetRecNo(r + 1);
        const int bytes = GbkLength(number_->AsString()) + GbkLength(name_->AsString());
        if (longest.size() < 4 || bytes > longest.back().bytes) {
            longest.push_back({bytes, r});
            std::sort(longest.begin(), longest.end(),
                      [](const Candidate& a, const Candidate& b) { return a.bytes > b.bytes; });
            if (longest.size() > 4)
                longest.pop_back();
        }
    }
    int widest = 0;
    for (const Candidate& c : longest) {
        rows_->SetRecNo(c.row + 1);
        QString caption = ItemCaption(style, number_->AsString(), name_->AsString(), fullTime);
        caption.remove(QChar(13));
        widest = std::max(widest, metrics.horizontalAdvance(caption));
    }
    return widest;
}

}  // namespace Checkin
