/*
 * Implements the typed in-memory table and its field accessors, including a lazy path for answers
 * read from the wire. Deserialize checks the whole byte form once, keeps the bytes in wire_,
 * records where each kept row begins in rowStart_ and leaves each row an empty vector. cellValue
 * and cellIsNull walk one row's cells to reach a single value, while row() decodes a whole row
 * into its vector on first use. Every call that changes rows (Append, Delete, AppendRow, SetValue
 * through currentCell) first runs decodeAll, which decodes every row and drops the bytes, so no
 * offset can outlive the rows it indexes.
 */
#include "TClientDataSet.h"

#include <algorithm>
#include <cstring>

#include "ByteCodec.h"
#include "QBException.h"

namespace {
constexpr quint32 kDataSetMagic = 0x31534443;  // "CDS1"
const QVariant kNull;

// The type numbers run from ftString to ftBlob without gaps, so this range test lets Deserialize
// cast the byte straight to TFieldType.
bool validType(quint8 t) {
    return t >= quint8(TFieldType::ftString) && t <= quint8(TFieldType::ftBlob);
}

// "yyyy-MM-dd hh:mm:ss", written digit by digit: a list reads it for every row, and the
// general formatter costs many times more. Years it cannot write in four digits go there.
QString dateTimeText(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    if (!d.isValid() || !t.isValid() || d.year() < 1 || d.year() > 9999)
        return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Exactly 19 characters with no terminator; fromLatin1 is given the length explicitly.
    char text[19];
    // Writes digits from the last position backwards, padding with zeros: put(0, 2024, 4) fills
    // text[3]='4', text[2]='2', text[1]='0', text[0]='2', and put(5, 3, 2) gives "03".
    auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = char('0' + value % 10);
    };
    put(0, d.year(), 4);
    text[4] = '-';
    put(5, d.month(), 2);
    text[7] = '-';
    put(8, d.day(), 2);
    text[10] = ' ';
    put(11, t.hour(), 2);
    text[13] = ':';
    put(14, t.minute(), 2);
    text[16] = ':';
    put(17, t.second(), 2);
    return QString::fromLatin1(text, sizeof text);
}
}  // namespace

bool TField::IsNull() const {
    const TClientDataSet* ds = owner_;
    // A closed or empty dataset reports every field as null, so no row is ever indexed when none
    // exists.
    if (!ds->active_ || ds->rows_.empty())
        return true;
    return ds->cellIsNull(size_t(ds->current_), index_);
}

QVariant TField::Value() const {
    const TClientDataSet* ds = owner_;
    if (!ds->active_ || ds->rows_.empty())
        return kNull;
    return ds->cellValue(size_t(ds->current_), index_);
}

QString TField::AsString() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return {};
    // A Boolean reads as "True" or "False", a date-time uses the fixed pattern above, and a blob
    // is taken as UTF-8 text.
    switch (type_) {
        case TFieldType::ftDateTime:
            return dateTimeText(v.toDateTime());
        case TFieldType::ftBoolean:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case TFieldType::ftBlob:
            return QString::fromUtf8(v.toByteArray());
        default:
            return v.toString();
    }
}

qint64 TField::AsLargeInt() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return 0;
    // Text is trimmed and then parsed, so " 42 " gives 42, while text that is not a whole number
    // gives 0.
    if (type_ == TFieldType::ftString)
        return v.toString().trimmed().toLongLong();
    if (type_ == TFieldType::ftFloat) {
        // A float beyond the integers (or not a number) has no integer value.
        const double d = v.toDouble();
        // The test comes before the cast because converting an out-of-range double to an integer
        // is undefined; the upper bound is exclusive because 2^63 is one past the largest qint64,
        // while -2^63 itself fits. A NaN fails both comparisons and gives 0.
        return d >= -9223372036854775808.0 && d < 9223372036854775808.0 ? qint64(d) : 0;
    }
    return v.toLongLong();
}

bool TField::AsBoolean() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return false;
    if (type_ == TFieldType::ftString) {
        const QString s = v.toString().trimmed();
        // "TRUE" or "true" in any case, or any non-zero integer text such as "1" or "-3", counts
        // as true; "yes" or "0" count as false.
        return s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || s.toLongLong() != 0;
    }
    return v.toLongLong() != 0 || v.toBool();
}

double TField::AsFloat() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return 0.0;
    return v.toDouble();
}

QDateTime TField::AsDateTime() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return {};
    if (type_ == TFieldType::ftString)
        return QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toDateTime();
}

QByteArray TField::AsBytes() const {
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return {};
    if (type_ == TFieldType::ftBlob)
        return v.toByteArray();
    // Any type other than a blob goes through AsString, so a Boolean yields the UTF-8 bytes of
    // "True" or "False".
    return AsString().toUtf8();
}

void TField::SetValue(const QVariant& value) {
    // currentCell throws on a closed or empty dataset and decodes every kept row first, so the
    // write lands in a real vector and leaves no kept bytes behind that disagree with it.
    owner_->currentCell(index_) = value;
}

TClientDataSet::TClientDataSet() = default;
TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::AddField(const QString& name, TFieldType type) {
    // A field's index is its position in fields_, and rows hold one value per field; adding a
    // field to an open dataset would leave the existing rows one value short.
    if (active_)
        throw EDatabaseError(QStringLiteral("Cannot add a field to an open dataset"));
    fields_.push_back(std::unique_ptr<TField>(new TField(this, name, type, int(fields_.size()))));
}

void TClientDataSet::ClearFields() {
    // Closes before dropping the fields so that no row or kept byte outlives the structure it was
    // built for.
    Close();
    fields_.clear();
}

void TClientDataSet::CreateDataSet() {
    rows_.clear();
    Open();
}

TField* TClientDataSet::Fields(int index) const {
    if (index < 0 || index >= int(fields_.size()))
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return fields_[size_t(index)].get();
}

TField* TClientDataSet::FindField(const QString& name) const {
    // A linear, case-insensitive scan; with duplicate names, the field added first is returned.
    for (const auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TClientDataSet::FieldByName(const QString& name) const {
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

void TClientDataSet::Open() {
    active_ = true;
    First();
}

void TClientDataSet::Close() {
    active_ = false;
    rows_.clear();
    wire_.clear();
    // Resetting last_ stops a later read from matching a cached cell of rows that are gone.
    last_ = {};
    rowStart_.clear();
    current_ = 0;
    eof_ = bof_ = true;
}

void TClientDataSet::SetRecNo(int recNo) {
    requireActive();
    if (rows_.empty())
        return;
    // RecNo counts from 1 and is clamped: on 3 rows, 0 or -5 goes to the first row and 10 goes to
    // the third (index 2).
    current_ = std::clamp(recNo - 1, 0, int(rows_.size()) - 1);
    eof_ = bof_ = false;
}

void TClientDataSet::First() {
    current_ = 0;
    // Bof is set even when there are rows; Eof only when there are none.
    bof_ = true;
    eof_ = rows_.empty();
}

// As the usual cursor does, Last leaves Eof set on a non-empty dataset too.
void TClientDataSet::Last() {
    current_ = rows_.empty() ? 0 : int(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
}

void TClientDataSet::Next() {
    bof_ = false;
    // Moving past the last row sets Eof but leaves the cursor on the last row.
    if (rows_.empty() || current_ + 1 >= int(rows_.size())) {
        eof_ = true;
        return;
    }
    ++current_;
    eof_ = false;
}

void TClientDataSet::Prior() {
    eof_ = false;
    // At the first row, Prior only sets Bof and stays put.
    if (rows_.empty() || current_ == 0) {
        bof_ = true;
        return;
    }
    --current_;
    bof_ = false;
}

void TClientDataSet::Append() {
    requireActive();
    // Decoding first keeps the row indexes and rowStart_ from ever disagreeing once rows are added
    // or removed.
    decodeAll();
    rows_.emplace_back(fields_.size());
    current_ = int(rows_.size()) - 1;
    eof_ = bof_ = false;
}

void TClientDataSet::Delete() {
    requireActive();
    if (rows_.empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    decodeAll();
    rows_.erase(rows_.begin() + current_);
    // After the last row is deleted the cursor moves to the new last row; on 1 row, deleting
    // leaves index 0 with both Bof and Eof set.
    if (current_ >= int(rows_.size()))
        current_ = std::max(0, int(rows_.size()) - 1);
    eof_ = bof_ = rows_.empty();
}

void TClientDataSet::EmptyDataSet() {
    rows_.clear();
    wire_.clear();
    last_ = {};
    rowStart_.clear();
    current_ = 0;
    eof_ = bof_ = true;
}

const QVariant& TClientDataSet::Cell(int row, int column) const {
    // An out-of-range row or column returns a shared null instead of throwing; an in-range read
    // decodes the whole row through row().
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= int(fields_.size()))
        return kNull;
    return this->row(size_t(row))[size_t(column)];
}

void TClientDataSet::AppendRow(std::vector<QVariant> row) {
    decodeAll();
    // A short row is padded with invalid (null) values, and a long one is cut to the field count.
    row.resize(fields_.size());
    rows_.push_back(std::move(row));
}

void TClientDataSet::requireActive() const {
    if (!active_)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

QVariant& TClientDataSet::currentCell(int column) {
    requireActive();
    if (rows_.empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    decodeAll();
    // The reference points into rows_ and stays valid only until the set of rows changes.
    return rows_[size_t(current_)][size_t(column)];
}

namespace {
// One value of a cell whose null flag said 1; the reader has checked the bytes before.
QVariant readValue(ByteReader& r, TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
            return r.text();
        case TFieldType::ftInteger:
            return r.i64();
        case TFieldType::ftBoolean:
            return r.u8() != 0;
        case TFieldType::ftFloat:
            return r.f64();
        case TFieldType::ftDateTime:
            // Date-times travel as milliseconds since the epoch, just as Serialize writes them.
            return QDateTime::fromMSecsSinceEpoch(r.i64());
        case TFieldType::ftBlob:
            return r.bytes();
    }
    return {};
}

}  // namespace

qsizetype TClientDataSet::cellStart(size_t index, int column) const {
    // The bytes were checked whole when they came: the walk needs no bounds checks.
    const char* const base = wire_.constData();
    // Steps over each earlier cell: one flag byte, then nothing when null, or the value's size.
    // For fields (Integer, String, Boolean) with the string "abc", column 2 starts 1+8+1+4+3 = 17
    // bytes after the row start.
    const char* p = base + rowStart_[index];
    for (int c = 0; c < column; ++c) {
        if (*p++ == 0)
            continue;
        switch (fields_[size_t(c)]->DataType()) {
            case TFieldType::ftString:
            case TFieldType::ftBlob: {
                quint32 length;
                std::memcpy(&length, p, 4);
                p += 4 + qsizetype(length);
                break;
            }
            case TFieldType::ftInteger:
            case TFieldType::ftDateTime:
            case TFieldType::ftFloat:
                p += 8;
                break;
            case TFieldType::ftBoolean:
                p += 1;
                break;
        }
    }
    return p - base;
}

QVariant TClientDataSet::cellValue(size_t index, int column) const {
    const std::vector<QVariant>& values = rows_[index];
    // A decoded row, or a dataset with no kept bytes, answers from the vectors; without kept bytes
    // a row vector is empty only when there are no fields, and then it reads as null.
    if (!values.empty() || wire_.isNull())
        return values.empty() ? kNull : values[size_t(column)];
    // A reader often reads the same field twice in a row (its text, then its value).
    if (last_.row == index && last_.column == column)
        return last_.value;
    ByteReader r(wire_, cellStart(index, column));
    // Only one cell is cached; reading any other cell of an undecoded row replaces it.
    last_ = {index, column,
             r.u8() != 0 ? readValue(r, fields_[size_t(column)]->DataType()) : QVariant()};
    return last_.value;
}

bool TClientDataSet::cellIsNull(size_t index, int column) const {
    const std::vector<QVariant>& values = rows_[index];
    if (!values.empty() || wire_.isNull()) {
        const QVariant& v = values.empty() ? kNull : values[size_t(column)];
        return v.isNull() || !v.isValid();
    }
    // The flag byte at the cell's start is 0 for a null value.
    return wire_.constData()[cellStart(index, column)] == 0;
}

const std::vector<QVariant>& TClientDataSet::row(size_t index) const {
    std::vector<QVariant>& values = rows_[index];
    // With no fields, an empty vector is already the decoded form; otherwise an empty vector marks
    // a row not yet decoded.
    if (!values.empty() || fields_.empty())
        return values;
    // Decodes in place through the mutable rows_, so const readers fill the rows as a cache.
    ByteReader r(wire_, rowStart_[index]);
    values.resize(fields_.size());
    for (size_t c = 0; c < fields_.size(); ++c)
        if (r.u8() != 0)
            values[c] = readValue(r, fields_[c]->DataType());
    return values;
}

void TClientDataSet::decodeAll() {
    if (wire_.isNull())
        return;
    // Every row must be decoded before wire_ is released, because undecoded rows exist only as
    // bytes.
    for (size_t i = 0; i < rows_.size(); ++i) row(i);
    wire_ = QByteArray();
    last_ = {};
    rowStart_.clear();
}

// Wire form: magic, field count, (type, name) per field, row count, then per cell a null flag
// and the value in the field's type.
QByteArray TClientDataSet::Serialize() const {
    ByteWriter w;
    w.u32(kDataSetMagic);
    w.u32(quint32(fields_.size()));
    for (const auto& f : fields_) {
        w.u8(quint8(f->DataType()));
        w.text(f->FieldName());
    }
    w.u32(quint32(rows_.size()));
    // Reading through row() decodes every kept row into rows_ as a side effect. A non-null integer
    // cell is written as the flag 1 and then 8 bytes; a null cell is just the flag 0.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const std::vector<QVariant>& row = this->row(i);
        for (size_t c = 0; c < fields_.size(); ++c) {
            const QVariant& v = row[c];
            const bool null = !v.isValid() || v.isNull();
            w.u8(null ? 0 : 1);
            if (null)
                continue;
            switch (fields_[c]->DataType()) {
                case TFieldType::ftString:
                    w.text(v.toString());
                    break;
                case TFieldType::ftInteger:
                    w.i64(v.toLongLong());
                    break;
                case TFieldType::ftBoolean:
                    w.u8(v.toBool() ? 1 : 0);
                    break;
                case TFieldType::ftFloat:
                    w.f64(v.toDouble());
                    break;
                case TFieldType::ftDateTime:
                    w.i64(v.toDateTime().toMSecsSinceEpoch());
                    break;
                case TFieldType::ftBlob:
                    w.bytes(v.toByteArray());
                    break;
            }
        }
    }
    return w.take();
}

bool TClientDataSet::Deserialize(const QByteArray& bytes, QString* error, qint64 keepRows) {
    // Starts by closing and clearing, so any earlier rows, fields and kept bytes are gone before
    // parsing begins.
    ClearFields();
    auto fail = [&](const char* why) {
        ClearFields();
        if (error)
            *error = QString::fromLatin1(why);
        return false;
    };
    ByteReader r(bytes);
    if (r.u32() != kDataSetMagic || !r.ok())
        return fail("not a dataset");
    const quint32 fieldCount = r.u32();
    // Each field needs at least 5 bytes (its type byte and its name's 4-byte length), so a count
    // of 1000 with 100 bytes left is refused before any loop runs.
    if (!r.ok() || qsizetype(fieldCount) * 5 > r.remaining())
        return fail("bad field count");
    std::vector<TFieldType> types;
    for (quint32 i = 0; i < fieldCount; ++i) {
        const quint8 t = r.u8();
        const QString name = r.text();
        if (!r.ok() || !validType(t))
            return fail("bad field");
        AddField(name, TFieldType(t));
        types.push_back(TFieldType(t));
    }
    const quint32 rowCount = r.u32();
    // Every cell takes at least its null flag; a row without fields takes nothing, so there is
    // no such row.
    if (!r.ok() || (fieldCount == 0 ? rowCount > 0
                                    : qsizetype(rowCount) > r.remaining() / qsizetype(fieldCount)))
        return fail("bad row count");
    // With 100 rows, keepRows 5 keeps 5 and only checks the other 95; a keepRows above the row
    // count keeps them all.
    const quint32 kept = keepRows < 0 ? rowCount : quint32(std::min<qint64>(keepRows, rowCount));
    // Each kept row starts as an empty vector, which marks it as not yet decoded.
    rows_.resize(kept);
    rowStart_.reserve(kept);
    for (quint32 i = 0; i < rowCount && r.ok(); ++i) {
        if (i < kept)
            rowStart_.push_back(r.position());
        for (quint32 c = 0; c < fieldCount && r.ok(); ++c)
            if (r.u8() != 0 && !SkipFieldValue(r, types[c]))
                break;
    }
    // Bytes left over mean the counts disagree with the data; the rows that are not kept are still
    // walked, so this check covers them too.
    if (!r.ok() || !r.atEnd())
        return fail("truncated or trailing dataset bytes");
    // The QByteArray is implicitly shared, and the offsets taken from r.position() index the same
    // bytes in wire_.
    wire_ = bytes;
    // With no fields there can be no rows, so nothing is read lazily; a null wire_ sends every
    // read down the vector path.
    if (fieldCount == 0) {
        wire_ = QByteArray();
        rowStart_.clear();
    }
    Open();
    return true;
}
