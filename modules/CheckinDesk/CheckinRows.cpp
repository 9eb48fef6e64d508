#include "CheckinRows.h"

#include <QDateTime>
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

struct TListRows::TRead {
    std::unique_ptr<TClientDataSet> rows;
    const TField* number;
    const TField* name;
    const TField* time;
    const TField* checkedIn;
    const TField* chryId;
    const TField* employeeId;
    std::vector<const TField*> subItems;
};

TListRows::TListRows(std::unique_ptr<TClientDataSet> whole, const TRowFields& fields,
                     TListOrder order)
    : fields_(fields), order_(order) {
    // In the order the database sent them; rows read later go where that order puts them.
    addRead(std::move(whole));
}

TListRows::~TListRows() = default;

std::shared_ptr<TListRows> TListRows::Replaced(const QList<qint64>& changedChryIds,
                                               std::unique_ptr<TClientDataSet> answer) const {
    auto out = std::make_shared<TListRows>(*this);
    std::vector<qint64> changed(changedChryIds.begin(), changedChryIds.end());
    std::sort(changed.begin(), changed.end());
    std::erase_if(out->rows_, [&](const TRowRef& r) {
        return std::binary_search(changed.begin(), changed.end(), r.key.chryId);
    });
    const size_t kept = out->rows_.size();
    out->addRead(std::move(answer));
    // The new rows, taken off the end, each go where they sort.
    std::vector<TRowRef> added(out->rows_.begin() + qsizetype(kept), out->rows_.end());
    out->rows_.resize(kept);
    for (TRowRef& r : added) {
        const auto at = std::upper_bound(
            out->rows_.begin(), out->rows_.end(), r,
            [&out](const TRowRef& a, const TRowRef& b) { return out->before(a, b); });
        out->rows_.insert(at, std::move(r));
    }
    return out;
}

void TListRows::addRead(std::unique_ptr<TClientDataSet> rows) {
    auto read = std::make_shared<TRead>();
    // Fields are found once: a lookup by name compares every column without regard to case.
    read->number = rows->FieldByName(QStringLiteral("CardId"));
    read->name = rows->FieldByName(fields_.nameField);
    read->time = rows->FieldByName(QStringLiteral("QdTime"));
    read->checkedIn = rows->FieldByName(QStringLiteral("IsQd"));
    read->chryId = rows->FieldByName(QStringLiteral("ChryId"));
    read->employeeId = rows->FieldByName(QStringLiteral("EmployeeId"));
    for (const QString& field : fields_.subItemFields)
        read->subItems.push_back(rows->FieldByName(field));
    read->rows = std::move(rows);
    const int index = int(reads_.size());
    const int n = read->rows->RecordCount();
    rows_.reserve(rows_.size() + size_t(n));
    for (int r = 0; r < n; ++r) {
        read->rows->SetRecNo(r + 1);
        rows_.push_back({keyOf(*read), index, r + 1});
    }
    reads_.push_back(std::move(read));
}

TListRows::TKey TListRows::keyOf(const TRead& read) const {
    TKey key;
    key.chryId = read.chryId->AsLargeInt();
    key.employeeId = read.employeeId->AsLargeInt();
    if (order_ != TListOrder::NewestFirst || read.time->IsNull())
        return key;
    // As the list shows the time (TimeText): blank, a time, or text that is no time.
    const QString text = read.time->AsString().trimmed();
    if (text.isEmpty()) {
        key.rank = 1;
        return key;
    }
    const QDateTime time = read.time->AsDateTime();
    if (time.isValid()) {
        key.rank = 2;
        key.msecs = time.toMSecsSinceEpoch();
    } else {
        key.rank = 3;
    }
    return key;
}

QString TListRows::timeTextOf(const TRowRef& row) const {
    const TRead& read = *reads_[size_t(row.read)];
    read.rows->SetRecNo(row.recNo);
    return read.time->AsString().trimmed();
}

bool TListRows::before(const TRowRef& x, const TRowRef& y) const {
    const TKey& a = x.key;
    const TKey& b = y.key;
    if (order_ == TListOrder::NewestFirst) {
        // Descending, as "order by QdTime desc": times after other text, nothing last.
        if (a.rank != b.rank)
            return a.rank > b.rank;
        if (a.msecs != b.msecs)
            return a.msecs > b.msecs;
        if (a.rank == 3) {
            const QString textA = timeTextOf(x), textB = timeTextOf(y);
            if (textA != textB)
                return textA > textB;
        }
    }
    if (a.chryId != b.chryId)
        return a.chryId < b.chryId;
    return a.employeeId < b.employeeId;
}

const TListRows::TRead& TListRows::at(int row) const {
    const TRowRef& ref = rows_.at(size_t(row));
    const TRead& read = *reads_[size_t(ref.read)];
    read.rows->SetRecNo(ref.recNo);
    return read;
}

TListRow TListRows::Format(int row, ViewStyle style) const {
    const TRead& read = at(row);
    TListRow out;
    const QString timeText = TimeText(read.time);
    out.caption = ItemCaption(style, read.number->AsString(), read.name->AsString(), timeText);
    out.subItems.reserve(qsizetype(read.subItems.size()) + 1);
    for (const TField* field : read.subItems) out.subItems.append(field->AsString());
    out.subItems.append(timeText);
    if (style == ViewStyle::LargeIcon)
        out.imageIndex = read.checkedIn->AsBoolean() ? 1 : 2;
    return out;
}

int TListRows::WidestCaption(ViewStyle style, const QFontMetrics& metrics) const {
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
        const TRead& read = at(r);
        const int bytes = GbkLength(read.number->AsString()) + GbkLength(read.name->AsString());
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
        const TRead& read = at(c.row);
        QString caption =
            ItemCaption(style, read.number->AsString(), read.name->AsString(), fullTime);
        caption.remove(QChar(13));
        widest = std::max(widest, metrics.horizontalAdvance(caption));
    }
    return widest;
}

}  // namespace Checkin
