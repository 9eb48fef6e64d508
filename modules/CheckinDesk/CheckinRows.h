#pragma once
// The rows of the desk's list as the list read answered them, formatted one row at a time when
// a view shows that row: a refill costs what the screen shows, not what the meeting holds.
#include <QList>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

#include "CheckinRowBlocks.h"
#include "CheckinText.h"

class QFontMetrics;
class TClientDataSet;
class TField;

namespace Checkin {

struct TListRow {
    QString caption;
    QStringList subItems;  // the report columns after the first
    int imageIndex = 0;    // into the large pictures; shown in the large-icon style only
};

// Which fields of a list read make a row's texts.
struct TRowFields {
    QString nameField;          // the name inside the captions
    QStringList subItemFields;  // report columns 2 onwards, before the time text
};

class TListSource {
public:
    virtual ~TListSource() = default;
    virtual int Count() const = 0;
    // The texts of one row in a style.
    virtual TListRow Format(int row, ViewStyle style) const = 0;
    // The widest caption of the style, in pixels of the metrics: what a view of one cell size
    // per row needs so that no caption is cut.
    virtual int WidestCaption(ViewStyle style, const QFontMetrics& metrics) const = 0;
    // The same for one row, once it has come into the list.
    virtual int CaptionWidth(int row, ViewStyle style, const QFontMetrics& metrics) const = 0;
};

// Rows already formatted, the same in every style.
class TRowList : public TListSource {
public:
    explicit TRowList(std::vector<TListRow> rows) : rows_(std::move(rows)) {}
    int Count() const override { return int(rows_.size()); }
    TListRow Format(int row, ViewStyle) const override { return rows_.at(size_t(row)); }
    int WidestCaption(ViewStyle style, const QFontMetrics& metrics) const override;
    int CaptionWidth(int row, ViewStyle style, const QFontMetrics& metrics) const override;

private:
    std::vector<TListRow> rows_;
};

// The order of a desk's list, as its read orders it: the newest check-in first ("QdTime desc"),
// or by register row. Rows that tie are ordered by their register row and attendee keys, so the
// order never depends on how the database happened to walk its tables.
enum class TListOrder { NewestFirst, ByRow };

// Told of every change of a list as it happens, one row at a time, so that a view of the list
// can follow it: "Removing" before a row leaves and "Removed" after, the same for a row put in,
// and "Changed" after a row kept its place but got new texts.
class TRowEdits {
public:
    virtual ~TRowEdits() = default;
    virtual void Removing(int row) = 0;
    virtual void Removed(int row) = 0;
    virtual void Inserting(int row) = 0;
    virtual void Inserted(int row) = 0;
    virtual void Changed(int row) = 0;
};

// The rows of a desk's list: one whole read, into which later reads of the rows that changed
// are merged. The whole read's rows are read through its cursor when shown. A row whose texts
// are still those of the whole read, only checked in or undone, keeps pointing at its record
// there and holds its check-in itself; other rows merged in are kept as texts, in a slot that a
// later change of the row reuses and that is freed when the row leaves the list. So a long run
// of check-ins neither copies the list nor makes it grow: what it holds follows the rows, not
// the changes. A read must answer the row fields and "ChryId" and "EmployeeId", the keys of the
// register row and the attendee.
class TListRows : public TListSource {
public:
    TListRows(std::unique_ptr<TClientDataSet> whole, const TRowFields& fields, TListOrder order);
    ~TListRows() override;

    // Replaces the rows of the changed register rows by those in the answer, a read of the list
    // restricted to those rows: a changed row the answer does not hold leaves the list. Each
    // row that leaves, comes in or changes its texts is told to `edits` as it happens. False
    // when a changed row was not where the list's order puts it; the list must then be read
    // whole again.
    bool Merge(const QList<qint64>& changedChryIds, TClientDataSet& answer, TRowEdits& edits);

    int Count() const override { return int(rows_.size()); }
    TListRow Format(int row, ViewStyle style) const override;
    int WidestCaption(ViewStyle style, const QFontMetrics& metrics) const override;
    int CaptionWidth(int row, ViewStyle style, const QFontMetrics& metrics) const override;

private:
    struct TFields;
    // What a row shows, for the rows merged in.
    struct TValues {
        QString number;
        QString name;
        QString time;     // the time text the list shows
        QString rawTime;  // the check-in time as read, for times that are no time
        QStringList subItems;
        bool checkedIn = false;
    };
    // Where a row sorts: by check-in time (when the newest come first), then by its keys.
    struct TKey {
        int rank = 0;  // the check-in time: 0 none, 1 blank, 2 a time, 3 other text
        qint64 msecs = 0;
        qint64 chryId = 0;
        qint64 employeeId = 0;
    };
    // A row: a record of the whole read (from 1), or (negative) one of the merged rows. A record
    // of the whole read with `own` set shows its check-in from the key's time and `checkedIn`.
    struct TRowRef {
        TKey key;
        int source;
        bool own = false;
        bool checkedIn = false;
    };
    // A row of an answer to Merge: its key and its record there.
    struct TArrival {
        TKey key;
        int record;
    };
    // withTime: the check-in time in the key also where the order does not use it.
    TKey keyOf(const TFields& read, bool withTime) const;
    // The time text the list shows for a key's time; false when the key cannot tell it.
    static bool timeTextOf(const TKey& key, QString* text);
    // The row an arrival makes in place of `old`, the same attendee's row before the change:
    // in old's record or old's slot where that serves, else in a slot of its own.
    TRowRef replacing(const TRowRef& old, const TArrival& arrival, const TFields& read);
    // Whether the whole read's record shows the texts of the read's current row.
    bool sameTexts(int record, const TFields& read) const;
    // The row an arrival makes in a slot of its own.
    TRowRef slotted(const TArrival& arrival, const TFields& read);
    bool before(const TRowRef& a, const TRowRef& b) const;
    // The check-in time as read, for times that are no time.
    QString rawTimeOf(const TRowRef& row) const;
    TValues valuesOf(const TRowRef& row) const;
    TValues valuesOf(const TFields& read) const;
    // Where the row stands in the list; -1 when it is not where its key puts it.
    int positionOf(const TRowRef& row) const;
    void forget(const TRowRef& row);

    TRowFields fields_;
    TListOrder order_;
    std::unique_ptr<TClientDataSet> whole_;
    std::unique_ptr<TFields> wholeFields_;
    TBlockList<TRowRef> rows_;
    // The rows of each register row, to find them when it changes.
    std::unordered_multimap<qint64, TRowRef> byChryId_;
    // The merged rows: slot i is source -(i + 1); freed slots are used again.
    std::vector<TValues> merged_;
    std::vector<int> freeSlots_;
};

}  // namespace Checkin
