/*
 * Keeps the rows of a check-in list as references into one whole dataset read, plus text slots for
 * merged rows, and formats a row only when a view asks for it. The constructor indexes every
 * record of the whole read in order and by register row. Merge takes an answer read of some
 * changed register rows, pairs its rows with the old ones by attendee, and edits the list in place
 * while telling a TRowEdits of each step. All ordering goes through before on keys built by keyOf,
 * so the whole read must arrive sorted as before sorts. Several const methods move the whole
 * read's cursor, so each reader sets the record it needs first.
 */
#include "CheckinRows.h"

#include <QDateTime>
#include <QFontMetrics>
#include <algorithm>

#include "Gbk.h"
#include "TClientDataSet.h"

namespace Checkin {

// The style is ignored because the rows are already formatted. Carriage returns (QChar 13) are
// dropped before measuring, as in every width here. An empty list gives 0.
int TRowList::WidestCaption(ViewStyle, const QFontMetrics& metrics) const {
    int widest = 0;
    for (const TListRow& row : rows_) {
        QString caption = row.caption;
        caption.remove(QChar(13));
        widest = std::max(widest, metrics.horizontalAdvance(caption));
    }
    return widest;
}

int TRowList::CaptionWidth(int row, ViewStyle, const QFontMetrics& metrics) const {
    QString caption = rows_.at(size_t(row)).caption;
    caption.remove(QChar(13));
    return metrics.horizontalAdvance(caption);
}

// The fields of one read, found once: a lookup by name compares every column without regard
// to case.
struct TListRows::TFields {
    // Each name is looked up once per read, and per-row reads then go through the stored pointers.
    // The sub-item fields keep the order of subItemFields, which lets sameTexts compare two reads
    // column by column.
    TFields(TClientDataSet& read, const TRowFields& fields)
        : rows(read),
          number(read.FieldByName(QStringLiteral("CardId"))),
          name(read.FieldByName(fields.nameField)),
          time(read.FieldByName(QStringLiteral("QdTime"))),
          checkedIn(read.FieldByName(QStringLiteral("IsQd"))),
          chryId(read.FieldByName(QStringLiteral("ChryId"))),
          employeeId(read.FieldByName(QStringLiteral("EmployeeId"))) {
        for (const QString& field : fields.subItemFields)
            subItems.push_back(read.FieldByName(field));
    }
    TClientDataSet& rows;
    const TField* number;
    const TField* name;
    const TField* time;
    const TField* checkedIn;
    const TField* chryId;
    const TField* employeeId;
    std::vector<const TField*> subItems;
};

namespace {

// A caption of the style with a full time: the time of a row may be filled in later.
int fullCaptionWidth(ViewStyle style, const QString& number, const QString& name,
                     const QFontMetrics& metrics) {
    // The placeholder has the 19 characters of a formatted time. So the width does not depend on
    // whether the row is checked in yet, and a later check-in never widens its caption.
    QString caption = ItemCaption(style, number, name, QStringLiteral("2000-00-00 00:00:00"));
    caption.remove(QChar(13));
    return metrics.horizontalAdvance(caption);
}

}  // namespace

TListRows::TListRows(std::unique_ptr<TClientDataSet> whole, const TRowFields& fields,
                     TListOrder order)
    : fields_(fields),
      order_(order),
      whole_(std::move(whole)),
      wholeFields_(std::make_unique<TFields>(*whole_, fields_)) {
    // In the order the database sent them, which is the list's order.
    const int n = whole_->RecordCount();
    byChryId_.reserve(size_t(n));
    for (int r = 1; r <= n; ++r) {
        whole_->SetRecNo(r);
        // The key carries a time only in newest-first order, the only order that sorts by time.
        // The record number r, counted from 1, becomes the row's source.
        const TRowRef row{keyOf(*wholeFields_, false), r};
        rows_.push_back(row);
        byChryId_.emplace(row.key.chryId, row);
    }
}

TListRows::~TListRows() = default;

bool TListRows::Merge(const QList<qint64>& changedChryIds, TClientDataSet& answer,
                      TRowEdits& edits) {
    // The answer's rows, by register row.
    std::unordered_map<qint64, std::vector<TArrival>> arriving;
    // Answer keys always carry their time, even in by-row order, so that replacing can tell
    // whether the whole read's record still shows the same check-in. One register row may hold
    // several attendees, so arrivals are grouped in vectors.
    const TFields read(answer, fields_);
    for (int r = 1; r <= answer.RecordCount(); ++r) {
        answer.SetRecNo(r);
        const TArrival arrival{keyOf(read, true), r};
        arriving[arrival.key.chryId].push_back(arrival);
    }
    // Duplicate ids are dropped so that each register row is handled only once.
    std::vector<qint64> changed(changedChryIds.begin(), changedChryIds.end());
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    const auto less = [this](const TRowRef& a, const TRowRef& b) { return before(a, b); };
    // upperBound puts the new row after every row it ties with. The view is told before and after
    // the insert, so its rows stay in step with rows_.
    const auto insert = [&](qint64 id, const TRowRef& row) {
        const int at = int(rows_.upperBound(row, less));
        edits.Inserting(at);
        rows_.insert(size_t(at), row);
        edits.Inserted(at);
        byChryId_.emplace(id, row);
    };
    // A register row's current rows are taken out of the index first. The rows that are kept or
    // put back are added again, so the index never holds a row twice.
    for (const qint64 id : changed) {
        std::vector<TRowRef> leaving;
        const auto [first, last] = byChryId_.equal_range(id);
        for (auto it = first; it != last; ++it) leaving.push_back(it->second);
        byChryId_.erase(first, last);
        std::vector<TArrival> coming;
        if (const auto it = arriving.find(id); it != arriving.end())
            coming = std::move(it->second);
        for (const TRowRef& old : leaving) {
            const int at = positionOf(old);
            // This stops the merge midway: edits already applied and told stay as they are.
            if (at < 0)
                return false;
            // Old and new rows are paired by attendee. An attendee that the answer no longer holds
            // leaves the list, and its slot is freed.
            const auto same = std::find_if(coming.begin(), coming.end(), [&](const TArrival& a) {
                return a.key.employeeId == old.key.employeeId;
            });
            if (same == coming.end()) {
                edits.Removing(at);
                rows_.erase(size_t(at));
                edits.Removed(at);
                forget(old);
                continue;
            }
            // The same attendee's new row takes the old row's record or slot, and its place
            // when it would stand between the old row's neighbours.
            const TRowRef row = replacing(old, *same, read);
            // Dropping the used arrival keeps it from pairing with a second old row of the same
            // attendee. It also leaves only unpaired arrivals for the loop below.
            coming.erase(same);
            // The neighbours are checked while the old row still sits at `at`. Example, newest
            // first: rows at 10:05, 10:00 and 09:50. The 10:00 row checks in again at 10:06, which
            // is not after 10:05, so it is removed at 1 and inserted at 0.
            const bool stays = (at == 0 || before(rows_.at(size_t(at - 1)), row)) &&
                               (at + 1 == Count() || before(row, rows_.at(size_t(at + 1))));
            if (stays) {
                rows_.at(size_t(at)) = row;
                byChryId_.emplace(id, row);
                edits.Changed(at);
                continue;
            }
            edits.Removing(at);
            rows_.erase(size_t(at));
            edits.Removed(at);
            insert(id, row);
        }
        for (const TArrival& arrival : coming) insert(id, slotted(arrival, read));
    }
    // Rows of register rows not asked for (the answer holds none) are not the list's.
    return true;
}

TListRows::TRowRef TListRows::replacing(const TRowRef& old, const TArrival& arrival,
                                        const TFields& read) {
    // Every field read below comes from the answer's current row, so the cursor is set first.
    read.rows.SetRecNo(arrival.record);
    if (old.source > 0) {
        // Only checked in or undone: the record of the whole read still tells the texts.
        QString time;
        // The record is reused only when the key can render the time (ranks 0 to 2), the texts are
        // unchanged, and that rendering equals the answer's time as raw text or as TimeText.
        // Otherwise the row could show a time other than the answer's.
        if (timeTextOf(arrival.key, &time) && sameTexts(old.source, read)) {
            const QString raw = read.time->IsNull() ? QString() : read.time->AsString().trimmed();
            if (raw == time || TimeText(read.time) == time)
                return TRowRef{arrival.key, old.source, true, read.checkedIn->AsBoolean()};
        }
        return slotted(arrival, read);
    }
    // The old merged row's slot is overwritten in place, so the row keeps its source and no slot
    // is added.
    merged_[size_t(-old.source - 1)] = valuesOf(read);
    return TRowRef{arrival.key, old.source};
}

bool TListRows::sameTexts(int record, const TFields& read) const {
    whole_->SetRecNo(record);
    const TFields& was = *wholeFields_;
    if (was.number->AsString() != read.number->AsString() ||
        was.name->AsString() != read.name->AsString())
        return false;
    for (size_t i = 0; i < was.subItems.size(); ++i)
        if (was.subItems[i]->AsString() != read.subItems[i]->AsString())
            return false;
    return true;
}

// The last freed slot is reused first. Slot s is stored as source -(s + 1), so slot 0 becomes -1
// and can never meet a record number, which starts at 1.
TListRows::TRowRef TListRows::slotted(const TArrival& arrival, const TFields& read) {
    read.rows.SetRecNo(arrival.record);
    int slot;
    if (freeSlots_.empty()) {
        slot = int(merged_.size());
        merged_.push_back(valuesOf(read));
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        merged_[size_t(slot)] = valuesOf(read);
    }
    return TRowRef{arrival.key, -(slot + 1)};
}

// Ranks 0 and 1 render as empty, as TimeText does for NULL or blank. Rank 2 renders from msecs in
// the list's format. Rank 3 keeps no text in the key, so the result is false.
bool TListRows::timeTextOf(const TKey& key, QString* text) {
    switch (key.rank) {
        case 0:
        case 1:
            text->clear();
            return true;
        case 2:
            *text = QDateTime::fromMSecsSinceEpoch(key.msecs).toString(
                QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            return true;
        default:
            return false;
    }
}

// lowerBound finds the first row not before `row`. The scan walks the rows that tie with it and
// matches by source (record or slot), and it stops at the first row that sorts after.
int TListRows::positionOf(const TRowRef& row) const {
    const auto less = [this](const TRowRef& a, const TRowRef& b) { return before(a, b); };
    for (size_t at = rows_.lowerBound(row, less); at < rows_.size(); ++at) {
        const TRowRef& here = rows_.at(at);
        if (here.source == row.source)
            return int(at);
        if (before(row, here))
            break;
    }
    return -1;
}

void TListRows::forget(const TRowRef& row) {
    // A record of the whole read stays in the read; a merged row's texts are freed.
    if (row.source > 0)
        return;
    const int slot = -row.source - 1;
    // The slot stays in merged_ so that other rows' sources keep their meaning.
    merged_[size_t(slot)] = TValues{};
    freeSlots_.push_back(slot);
}

TListRows::TKey TListRows::keyOf(const TFields& read, bool withTime) const {
    TKey key;
    key.chryId = read.chryId->AsLargeInt();
    key.employeeId = read.employeeId->AsLargeInt();
    // The rank stays 0 when no time is wanted or the time is NULL. So in by-row order the
    // constructor's keys carry no time.
    if (!(withTime || order_ == TListOrder::NewestFirst) || read.time->IsNull())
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

QString TListRows::rawTimeOf(const TRowRef& row) const {
    if (row.own) {
        QString time;
        timeTextOf(row.key, &time);
        return time;
    }
    if (row.source < 0)
        return merged_[size_t(-row.source - 1)].rawTime;
    whole_->SetRecNo(row.source);
    return wholeFields_->time->AsString().trimmed();
}

// Example, newest first: a text that is no time (rank 3) comes before 10:06, which comes before
// 10:00 (rank 2), then blank (1), then NULL (0). Two rows at the same second fall back to the
// register row ascending, then the attendee.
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
            const QString textA = rawTimeOf(x), textB = rawTimeOf(y);
            if (textA != textB)
                return textA > textB;
        }
    }
    if (a.chryId != b.chryId)
        return a.chryId < b.chryId;
    return a.employeeId < b.employeeId;
}

TListRows::TValues TListRows::valuesOf(const TFields& read) const {
    TValues values;
    values.number = read.number->AsString();
    values.name = read.name->AsString();
    values.time = TimeText(read.time);
    values.rawTime = read.time->IsNull() ? QString() : read.time->AsString().trimmed();
    values.subItems.reserve(qsizetype(read.subItems.size()));
    for (const TField* field : read.subItems) values.subItems.append(field->AsString());
    values.checkedIn = read.checkedIn->AsBoolean();
    return values;
}

// Merged rows return a copy of their slot, and whole-read rows are read fresh. When own is set,
// the row's own key and checkedIn replace the time, the raw time and the check-in.
TListRows::TValues TListRows::valuesOf(const TRowRef& row) const {
    if (row.source < 0)
        return merged_[size_t(-row.source - 1)];
    whole_->SetRecNo(row.source);
    TValues values = valuesOf(*wholeFields_);
    if (row.own) {
        timeTextOf(row.key, &values.time);
        values.rawTime = values.time;
        values.checkedIn = row.checkedIn;
    }
    return values;
}

// The time appears both in the caption and as the last report column. imageIndex is 1 when checked
// in and 2 when not, and stays 0 in the other styles.
TListRow TListRows::Format(int row, ViewStyle style) const {
    const TValues values = valuesOf(rows_.at(size_t(row)));
    TListRow out;
    out.caption = ItemCaption(style, values.number, values.name, values.time);
    out.subItems = values.subItems;
    out.subItems.append(values.time);
    if (style == ViewStyle::LargeIcon)
        out.imageIndex = values.checkedIn ? 1 : 2;
    return out;
}

// This is measured with the placeholder time, not the row's own, so it matches WidestCaption.
int TListRows::CaptionWidth(int row, ViewStyle style, const QFontMetrics& metrics) const {
    const TValues values = valuesOf(rows_.at(size_t(row)));
    return fullCaptionWidth(style, values.number, values.name, metrics);
}

int TListRows::WidestCaption(ViewStyle style, const QFontMetrics& metrics) const {
    // The captions that are longest in GBK bytes are measured: padding and widths are counted
    // in those bytes.
    struct Candidate {
        int bytes;
        QString number, name;
    };
    std::vector<Candidate> longest;
    rows_.forEach([&](const TRowRef& row) {
        QString number, name;
        if (row.source < 0) {
            const TValues& values = merged_[size_t(-row.source - 1)];
            number = values.number;
            name = values.name;
        } else {
            whole_->SetRecNo(row.source);
            number = wholeFields_->number->AsString();
            name = wholeFields_->name->AsString();
        }
        const int bytes = GbkLength(number) + GbkLength(name);
        // A row enters while fewer than four are kept, or when it beats the smallest kept. The
        // list is then resorted longest first and the fifth is dropped, so a row that ties with
        // the fourth is not kept.
        if (longest.size() < 4 || bytes > longest.back().bytes) {
            longest.push_back({bytes, number, name});
            std::sort(longest.begin(), longest.end(),
                      [](const Candidate& a, const Candidate& b) { return a.bytes > b.bytes; });
            if (longest.size() > 4)
                longest.pop_back();
        }
    });
    int widest = 0;
    for (const Candidate& c : longest)
        widest = std::max(widest, fullCaptionWidth(style, c.number, c.name, metrics));
    return widest;
}

}  // namespace Checkin
