#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "ByteCodec.h"
#include "QbExport.h"

class TClientDataSet;

// Field types. The numbers are part of the serialised form; never renumber them.
enum class TFieldType : quint8 {
    ftString = 1,
    ftInteger = 2,  // 64-bit signed
    ftBoolean = 3,
    ftFloat = 4,
    ftDateTime = 5,
    ftBlob = 6,
};

// Steps over one value of the type in a dataset's serialised form (texts and blobs carry their
// length); false when the bytes end first. Inline, for readers outside this library that walk
// the same form.
inline bool SkipFieldValue(ByteReader& r, TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftBlob:
            r.skipBytes();
            break;
        case TFieldType::ftInteger:
        case TFieldType::ftDateTime:
        case TFieldType::ftFloat:
            r.skip(8);
            break;
        case TFieldType::ftBoolean:
            r.skip(1);
            break;
    }
    return r.ok();
}

// One column of a dataset, read and written at the dataset's current row. A NULL value reads as
// empty text, 0, False, 0.0, an invalid date-time or empty bytes, and IsNull tells it apart.
class QB_API TField {
public:
    const QString& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Index() const { return index_; }

    bool IsNull() const;
    QVariant Value() const;
    QString AsString() const;
    qint64 AsLargeInt() const;
    int AsInteger() const { return int(AsLargeInt()); }
    bool AsBoolean() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;

    // Writers need a row in Append or Edit state (or any row of a dataset being filled).
    void SetValue(const QVariant& value);
    void SetAsString(const QString& v) { SetValue(v); }
    void SetAsInteger(qint64 v) { SetValue(v); }
    void SetAsBoolean(bool v) { SetValue(v); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsDateTime(const QDateTime& v) { SetValue(v); }
    void SetAsBytes(const QByteArray& v) { SetValue(v); }
    void Clear() { SetValue(QVariant()); }

private:
    friend class TClientDataSet;
    TField(TClientDataSet* owner, QString name, TFieldType type, int index)
        : owner_(owner), name_(std::move(name)), type_(type), index_(index) {}
    TClientDataSet* owner_;
    QString name_;
    TFieldType type_;
    int index_;
};

// An in-memory table of typed rows: what a read answers, and the one-row dataset that an entity
// hands to AppendRecord or UpdateRecord. Fields are found by name without regard to case.
// Navigation follows the usual cursor rules: RecNo counts from 1; Next past the last row sets
// Eof and stays on the last row; an empty open dataset is at Bof and Eof.
class QB_API TClientDataSet {
public:
    TClientDataSet();
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    // Structure. Adding fields is allowed while closed; CreateDataSet opens with no rows.
    void AddField(const QString& name, TFieldType type);
    void ClearFields();
    void CreateDataSet();
    int FieldCount() const { return int(fields_.size()); }
    TField* Fields(int index) const;
    TField* FindField(const QString& name) const;
    // Raises EDatabaseError "Field 'name' not found" when there is no such field.
    TField* FieldByName(const QString& name) const;

    // State.
    bool Active() const { return active_; }
    void Open();
    void Close();  // drops the rows, keeps the fields
    int RecordCount() const { return active_ ? int(rows_.size()) : 0; }
    bool IsEmpty() const { return RecordCount() == 0; }

    // Navigation.
    int RecNo() const { return rows_.empty() ? 0 : current_ + 1; }
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }

    // Editing: Append adds an empty row and makes it current; Post is kept for the caller's
    // symmetry (values are written straight into the row).
    void Append();
    void Edit() {}
    void Post() {}
    void Delete();
    void EmptyDataSet();

    // Raw access for the transport and the server.
    const QVariant& Cell(int row, int column) const;
    void AppendRow(std::vector<QVariant> row);
    int CurrentRow() const { return current_; }

    // The binary form used on the wire. Deserialize refuses malformed input and then leaves the
    // dataset closed and empty. It checks every byte at once but turns a value into a QVariant
    // only when it is read, straight from the bytes it keeps (shared, not copied): a caller that
    // looks at a few fields of a large answer pays for those fields only.
    QByteArray Serialize() const;
    // keepRows < 0 keeps every row; otherwise only that many are kept, the others are checked.
    bool Deserialize(const QByteArray& bytes, QString* error = nullptr, qint64 keepRows = -1);

private:
    friend class TField;
    void requireActive() const;
    QVariant& currentCell(int column);
    // The row's values, decoded from the kept bytes on first use.
    const std::vector<QVariant>& row(size_t index) const;
    // One cell's value; of a row not yet decoded it is read from the kept bytes alone, so a
    // reader of a few fields of every row of a large answer decodes those fields only.
    QVariant cellValue(size_t index, int column) const;
    bool cellIsNull(size_t index, int column) const;
    // Where a cell of a row not yet decoded begins in wire_ (its null flag).
    qsizetype cellStart(size_t index, int column) const;
    // Every row decoded and the bytes let go: before the rows are changed.
    void decodeAll();
    std::vector<std::unique_ptr<TField>> fields_;
    // A row not yet decoded is an empty vector (with at least one field).
    mutable std::vector<std::vector<QVariant>> rows_;
    QByteArray wire_;                  // the bytes of the rows not yet decoded
    std::vector<qsizetype> rowStart_;  // where each row begins in wire_
    // The cell of a row not yet decoded that was read last.
    struct LastCell {
        size_t row = size_t(-1);
        int column = -1;
        QVariant value;
    };
    mutable LastCell last_;
    int current_ = 0;
    bool active_ = false;
    bool eof_ = true;
    bool bof_ = true;
};
