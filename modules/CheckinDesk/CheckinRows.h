#pragma once
// The rows of the desk's list as the list read answered them, formatted one row at a time when
// a view shows that row: a refill costs what the screen shows, not what the meeting holds.
#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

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
};

// Rows already formatted, the same in every style.
class TRowList : public TListSource {
public:
    explicit TRowList(std::vector<TListRow> rows) : rows_(std::move(rows)) {}
    int Count() const override { return int(rows_.size()); }
    TListRow Format(int row, ViewStyle) const override { return rows_.at(size_t(row)); }
    int WidestCaption(ViewStyle style, const QFontMetrics& metrics) const override;

private:
    std::vector<TListRow> rows_;
};

// The order of a desk's list, as its read orders it: the newest check-in first ("QdTime desc"),
// or by register row. Rows that tie are ordered by their register row and attendee keys, so the
// order never depends on how the database happened to walk its tables.
enum class TListOrder { NewestFirst, ByRow };

// The rows of a desk's list: one whole read, then the rows of later reads that replaced some of
// its rows. A list never changes once made (a view may be showing it): a replacement makes a new
// list that shares the reads. Each read is read through its own cursor. A read must answer the
// row fields and "ChryId" and "EmployeeId", the keys of the register row and the attendee.
class TListRows : public TListSource {
public:
    TListRows(std::unique_ptr<TClientDataSet> whole, const TRowFields& fields, TListOrder order);
    ~TListRows() override;
    TListRows(const TListRows&) = default;

    // This list with the rows of the changed register rows replaced by those in the answer, a
    // read of the list restricted to those rows: a changed row the answer does not hold leaves
    // the list.
    std::shared_ptr<TListRows> Replaced(const QList<qint64>& changedChryIds,
                                        std::unique_ptr<TClientDataSet> answer) const;
    // How many reads the rows come from; each replacement keeps one more.
    int Reads() const { return int(reads_.size()); }

    int Count() const override { return int(rows_.size()); }
    TListRow Format(int row, ViewStyle style) const override;
    int WidestCaption(ViewStyle style, const QFontMetrics& metrics) const override;

private:
    struct TRead;
    // Where a row sorts: by check-in time (when the newest come first), then by its keys. Plain
    // values, so a replacement copies the rows' order as one block.
    struct TKey {
        int rank = 0;  // the check-in time: 0 none, 1 blank, 2 a time, 3 other text
        qint64 msecs = 0;
        qint64 chryId = 0;
        qint64 employeeId = 0;
    };
    struct TRowRef {
        TKey key;
        int read;
        int recNo;
    };
    TKey keyOf(const TRead& read) const;
    bool before(const TRowRef& a, const TRowRef& b) const;
    // The check-in time as text, for times that are no time.
    QString timeTextOf(const TRowRef& row) const;
    void addRead(std::unique_ptr<TClientDataSet> rows);
    const TRead& at(int row) const;

    TRowFields fields_;
    TListOrder order_;
    std::vector<std::shared_ptr<TRead>> reads_;
    std::vector<TRowRef> rows_;
};

}  // namespace Checkin
