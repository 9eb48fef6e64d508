#pragma once
// The rows of the desk's list as the list read answered them, formatted one row at a time when
// a view shows that row: a refill costs what the screen shows, not what the meeting holds.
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

// The rows of one list read. The dataset is read through its own cursor; it belongs to the source.
class TDataSetRows : public TListSource {
public:
    TDataSetRows(std::unique_ptr<TClientDataSet> rows, const TRowFields& fields);
    ~TDataSetRows() override;
    int Count() const override;
    TListRow Format(int row, ViewStyle style) const override;
    int WidestCaption(ViewStyle style, const QFontMetrics& metrics) const override;

private:
    std::unique_ptr<TClientDataSet> rows_;
    const TField* number_;
    const TField* name_;
    const TField* time_;
    const TField* checkedIn_;
    std::vector<const TField*> subItems_;
};

}  // namespace Checkin
