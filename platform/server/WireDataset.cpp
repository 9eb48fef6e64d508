#include "WireDataset.h"

#include <sqlite3.h>

#include <QVariant>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "ByteCodec.h"
#include "RequestBudget.h"
#include "SqlDialect.h"
#include "TClientDataSet.h"

namespace qbserver {

int FieldTypeOfDecl(const QString& declared) {
    const QString d = declared.toUpper();
    if (d.isEmpty())
        return 0;
    if (d.contains(QLatin1String("BIT")) || d.contains(QLatin1String("BOOL")))
        return int(TFieldType::ftBoolean);
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME")))
        return int(TFieldType::ftDateTime);
    if (d.contains(QLatin1String("INT")))
        return int(TFieldType::ftInteger);
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("TEXT")) ||
        d.contains(QLatin1String("CLOB")))
        return int(TFieldType::ftString);
    if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("IMAGE")) ||
        d.contains(QLatin1String("BINARY")))
        return int(TFieldType::ftBlob);
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) ||
        d.contains(QLatin1String("DOUB")) || d.contains(QLatin1String("DEC")) ||
        d.contains(QLatin1String("NUM")) || d.contains(QLatin1String("MONEY")))
        return int(TFieldType::ftFloat);
    return 0;
}

int FieldTypeOfColumn(const QString& declared, unsigned seen) {
    const unsigned kInt = 1u << SQLITE_INTEGER, kReal = 1u << SQLITE_FLOAT,
                   kText = 1u << SQLITE_TEXT, kBlob = 1u << SQLITE_BLOB;
    int t = FieldTypeOfDecl(declared);
    if (t == 0) {
        if (seen & kText)
            t = int(TFieldType::ftString);
        else if (seen & kBlob)
            t = (seen & (kInt | kReal)) ? int(TFieldType::ftString) : int(TFieldType::ftBlob);
        else if (seen & kReal)
            t = int(TFieldType::ftFloat);
        else if (seen & kInt)
            t = int(TFieldType::ftInteger);
        else
            t = int(TFieldType::ftString);
    }
    // An integer column that also holds fractions is a float column.
    if (t == int(TFieldType::ftInteger) && (seen & kReal) && !(seen & (kText | kBlob)))
        t = int(TFieldType::ftFloat);
    return t;
}

namespace {

// One value as SQLite gave it; text and blob bytes live in the arena.
struct RawCell {
    int type = SQLITE_NULL;
    bool kept = false;  // text that Qt's decoder gives back byte for byte (keptByQt)
    union {
        qint64 i;
        double d;
        struct {
            qint64 offset;
            qint32 length;
        } bytes;
    };
    RawCell() : i(0) {}
};

struct Rows {
    int columns = 0;
    std::vector<RawCell> cells;  // row after row
    QByteArray arena;
    size_t rowCount() const { return columns ? cells.size() / size_t(columns) : 0; }
    const RawCell& at(size_t row, int column) const {
        return cells[row * size_t(columns) + size_t(column)];
    }
    const char* data(const RawCell& c) const { return arena.constData() + c.bytes.offset; }
    QString text(const RawCell& c) const { return QString::fromUtf8(data(c), c.bytes.length); }
};

// Well-formed UTF-8 that Qt's decoder gives back byte for byte: no overlong forms, no
// surrogates, nothing above U+10FFFF, and no byte order mark in front (which the decoder drops).
bool keptByQt(const char* text, qint32 length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        quint64 word;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
            p += 8;
            continue;
        }
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int n;
        quint32 cp;
        if (b >= 0xC2 && b <= 0xDF)
            n = 1, cp = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF)
            n = 2, cp = b & 0x0F;
        else if (b >= 0xF0 && b <= 0xF4)
            n = 3, cp = b & 0x07;
        else
            return false;
        if (end - p <= n)
            return false;
        for (int k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

// Writes one row's values at a pointer into room made for them: a result has a million cells,
// and an append call for each value costs more than the copying.
class Cursor {
public:
    explicit Cursor(char* at) : at_(at) {}
    char* At() const { return at_; }
    void U8(quint8 v) { *at_++ = char(v); }
    void I64(qint64 v) { raw(&v, 8); }
    void F64(double v) { raw(&v, 8); }
    void Bytes(const char* p, qint32 n) {
        const quint32 length = quint32(n);
        raw(&length, 4);
        raw(p, size_t(n));
    }
    void Bytes(const QByteArray& b) { Bytes(b.constData(), qint32(b.size())); }
    // Text as a QString would carry it onto the wire.
    void Text(const char* text, qint32 length, bool kept) {
        if (kept)
            Bytes(text, length);
        else
            Bytes(QString::fromUtf8(text, length).toUtf8());
    }

    // The most bytes a value takes in a column of that type: its null flag, then at most an
    // 8-byte number, a number written as text (24 characters at most), or the bytes of a text
    // or blob, text that QString mends taking up to three bytes for each byte it had (U+FFFD).
    static qint64 Room(const RawCell& v, TFieldType type) {
        if (v.type == SQLITE_NULL)
            return 1;
        qint64 bytes = 0;
        if (v.type == SQLITE_TEXT)
            bytes = (v.kept ? 1 : 3) * qint64(v.bytes.length);
        else if (v.type == SQLITE_BLOB)
            bytes = (type == TFieldType::ftBlob ? 1 : 3) * qint64(v.bytes.length);
        return 1 + std::max<qint64>(4 + 32, 4 + bytes);
    }

private:
    void raw(const void* p, size_t n) {
        std::memcpy(at_, p, n);
        at_ += n;
    }
    char* at_;
};

// Milliseconds since the epoch of a local date and time, as QDateTime gives them, with the
// zone's offset looked up once per day: a result holds many times of the same days. A day on
// which the offset changes is converted time by time.
class LocalTimes {
public:
    qint64 MSecs(const qbsql::DateParts& d) {
        if (!QDate::isValid(d.year, d.month, d.day) ||
            !QTime::isValid(d.hour, d.minute, d.second, d.msec))
            return qbsql::ToQDateTime(d).toMSecsSinceEpoch();
        const QDate day(d.year, d.month, d.day);
        const qint64 julian = day.toJulianDay();
        if (julian != day_) {
            day_ = julian;
            const qint64 start = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
            const qint64 end = QDateTime(day, QTime(23, 59, 59, 999)).toMSecsSinceEpoch();
            steady_ = end - start == kDayMs - 1;
            offset_ = start - wall(julian, 0);
        }
        const qint64 inDay = ((qint64(d.hour) * 60 + d.minute) * 60 + d.second) * 1000 + d.msec;
        return steady_ ? wall(julian, inDay) + offset_ : qbsql::ToQDateTime(d).toMSecsSinceEpoch();
    }

private:
    static constexpr qint64 kDayMs = 86400000;
    static constexpr qint64 kEpochJulianDay = 2440588;  // 1970-01-01
    static qint64 wall(qint64 julian, qint64 inDay) {
        return (julian - kEpochJulianDay) * kDayMs + inDay;
    }
    qint64 day_ = std::numeric_limits<qint64>::min();
    qint64 offset_ = 0;
    bool steady_ = false;
};

bool fitsInt64(double x) {
    return x >= -9223372036854775808.0 && x < 9223372036854775808.0;
}

// Whether a text or blob value goes on the wire as it is, when written as text.
bool keptAsText(const Rows& rows, const RawCell& v) {
    return v.type == SQLITE_TEXT ? v.kept : keptByQt(rows.data(v), v.bytes.length);
}

double numberOf(const Rows& rows, const RawCell& c, bool* ok = nullptr) {
    return rows.text(c).trimmed().toDouble(ok);
}

}  // namespace

ResultColumns ColumnsOf(sqlite3_stmt* st, const QStringList* hints) {
    const int n = sqlite3_column_count(st);
    ResultColumns out;
    out.names.reserve(size_t(n));
    out.decls.reserve(size_t(n));
    for (int c = 0; c < n; ++c) {
        out.names.push_back(QString::fromUtf8(sqlite3_column_name(st, c)));
        const char* decl = sqlite3_column_decltype(st, c);
        out.decls.push_back(hints && c < hints->size() ? hints->at(c)
                                                       : QString::fromUtf8(decl ? decl : ""));
    }
    return out;
}

bool WriteDataset(sqlite3* db, sqlite3_stmt* st, const QStringList* hints, RequestBudget* budget,
                  ByteWriter* out, QString* error) {
    // Step before reading the columns: when another connection changed the schema, the first step
    // prepares the statement anew, and only then do "SELECT *" columns match the table.
    int rc = sqlite3_step(st);
    const int n = sqlite3_column_count(st);
    const ResultColumns columns = ColumnsOf(st, hints);
    const std::vector<QString>& names = columns.names;
    const std::vector<QString>& decls = columns.decls;
    Rows rows;
    rows.columns = n;
    std::vector<unsigned> seen(static_cast<size_t>(n), 0);  // bit per storage class met
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        qint64 rowBytes = 0;
        for (int c = 0; c < n; ++c) {
            RawCell cell;
            cell.type = sqlite3_column_type(st, c);
            seen[size_t(c)] |= 1u << cell.type;
            switch (cell.type) {
                case SQLITE_INTEGER:
                    cell.i = sqlite3_column_int64(st, c);
                    break;
                case SQLITE_FLOAT:
                    cell.d = sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const void* p = cell.type == SQLITE_TEXT
                                        ? static_cast<const void*>(sqlite3_column_text(st, c))
                                        : sqlite3_column_blob(st, c);
                    cell.bytes.offset = rows.arena.size();
                    cell.bytes.length = sqlite3_column_bytes(st, c);
                    rows.arena.append(static_cast<const char*>(p), cell.bytes.length);
                    cell.kept = cell.type == SQLITE_TEXT &&
                                keptByQt(static_cast<const char*>(p), cell.bytes.length);
                    break;
                }
                default:
                    break;
            }
            rows.cells.push_back(cell);
            rowBytes +=
                RequestBudget::kCellOverhead +
                (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB ? cell.bytes.length : 8);
        }
        if (!budget->Charge(rowBytes)) {
            if (error)
                *error = budget->Error();
            return false;
        }
    }
    if (rc != SQLITE_DONE) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    const size_t rowCount = rows.rowCount();
    const unsigned kInt = 1u << SQLITE_INTEGER, kReal = 1u << SQLITE_FLOAT,
                   kText = 1u << SQLITE_TEXT, kBlob = 1u << SQLITE_BLOB;
    std::vector<TFieldType> types(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        const unsigned s = seen[size_t(c)];
        TFieldType ft = TFieldType(FieldTypeOfColumn(decls[size_t(c)], s));
        // Values that do not fit the declared type: keep them, as text.
        if ((ft == TFieldType::ftInteger || ft == TFieldType::ftFloat ||
             ft == TFieldType::ftBoolean) &&
            (s & (kText | kBlob))) {
            for (size_t r = 0; r < rowCount; ++r) {
                const RawCell& v = rows.at(r, c);
                bool ok = true;
                if (v.type == SQLITE_TEXT) {
                    const double x = numberOf(rows, v, &ok);
                    // A number beyond the integers is kept as the float it is.
                    if (ok && ft == TFieldType::ftInteger && !fitsInt64(x))
                        ft = TFieldType::ftFloat;
                }
                if (v.type == SQLITE_FLOAT && ft == TFieldType::ftInteger && !fitsInt64(v.d))
                    ft = TFieldType::ftFloat;
                if (v.type == SQLITE_BLOB)
                    ok = false;
                if (!ok) {
                    ft = TFieldType::ftString;
                    break;
                }
            }
        }
        if (ft == TFieldType::ftDateTime) {
            for (size_t r = 0; r < rowCount; ++r) {
                const RawCell& v = rows.at(r, c);
                qbsql::DateParts d;
                if (v.type != SQLITE_NULL &&
                    (v.type != SQLITE_TEXT ||
                     !qbsql::ParseDateTime(rows.data(v), v.bytes.length, &d))) {
                    ft = TFieldType::ftString;
                    break;
                }
            }
        }
        if (ft == TFieldType::ftBlob && (s & (kInt | kReal)))
            ft = TFieldType::ftString;
        types[size_t(c)] = ft;
    }

    out->reserve(qsizetype(rows.arena.size()) + qsizetype(rows.cells.size()) * 6 + 64);
    out->u32(0x31534443);  // "CDS1", as TClientDataSet writes it
    out->u32(quint32(n));
    for (int c = 0; c < n; ++c) {
        out->u8(quint8(types[size_t(c)]));
        out->text(names[size_t(c)]);
    }
    out->u32(quint32(rowCount));
    LocalTimes times;
    for (size_t r = 0; r < rowCount; ++r) {
        const RawCell* row = &rows.cells[r * size_t(n)];
        qint64 room = 0;
        for (int c = 0; c < n; ++c) room += Cursor::Room(row[c], types[size_t(c)]);
        char* const start = out->extend(room);
        Cursor w(start);
        for (int c = 0; c < n; ++c) {
            const RawCell& v = row[c];
            if (v.type == SQLITE_NULL) {
                w.U8(0);
                continue;
            }
            w.U8(1);
            switch (types[size_t(c)]) {
                case TFieldType::ftString:
                    switch (v.type) {
                        case SQLITE_INTEGER:
                            w.Bytes(QByteArray::number(v.i));
                            break;
                        case SQLITE_FLOAT:
                            w.Bytes(QString::number(v.d, 'g', 15).toUtf8());
                            break;
                        default:
                            w.Text(rows.data(v), v.bytes.length, keptAsText(rows, v));
                    }
                    break;
                case TFieldType::ftInteger:
                    w.I64(v.type == SQLITE_INTEGER ? v.i
                          : v.type == SQLITE_TEXT  ? qint64(numberOf(rows, v))
                                                   : QVariant(v.d).toLongLong());
                    break;
                case TFieldType::ftFloat:
                    w.F64(v.type == SQLITE_FLOAT  ? v.d
                          : v.type == SQLITE_TEXT ? numberOf(rows, v)
                                                  : double(v.i));
                    break;
                case TFieldType::ftBoolean:
                    w.U8(v.type == SQLITE_INTEGER ? v.i != 0
                         : v.type == SQLITE_TEXT  ? numberOf(rows, v) != 0
                                                  : QVariant(v.d).toLongLong() != 0);
                    break;
                case TFieldType::ftDateTime: {
                    qbsql::DateParts d;
                    qbsql::ParseDateTime(rows.data(v), v.bytes.length, &d);
                    w.I64(times.MSecs(d));
                    break;
                }
                case TFieldType::ftBlob:
                    if (v.type == SQLITE_BLOB)
                        w.Bytes(rows.data(v), v.bytes.length);
                    else
                        w.Text(rows.data(v), v.bytes.length, keptAsText(rows, v));
                    break;
            }
        }
        out->shrink(room - (w.At() - start));
    }
    return true;
}

namespace {

constexpr quint32 kDataSetMagic = 0x31534443;  // "CDS1"

bool validFieldType(quint8 t) {
    return t >= quint8(TFieldType::ftString) && t <= quint8(TFieldType::ftBlob);
}

// What keeping a value costs: the row's entry (twice, for the room a growing vector keeps), the
// name's and the value's own blocks (valueBytes: what the value holds on the heap).
qint64 keptCost(qsizetype nameUnits, qsizetype valueBytes) {
    constexpr qint64 kBlock = 32;
    return 2 * qint64(sizeof(NamedValue)) + kBlock + 2 * qint64(nameUnits) + kBlock +
           qint64(valueBytes);
}

// The clock is read once every so many steps of a walk that takes no memory.
constexpr quint32 kStepsPerClockRead = 4096;

}  // namespace

namespace {

WireRow readFirstRow(const QByteArray& bytes, RequestBudget* budget, NamedRow* row) {
    ByteReader r(bytes);
    if (r.u32() != kDataSetMagic || !r.ok())
        return WireRow::Malformed;
    const quint32 fieldCount = r.u32();
    if (!r.ok() || qsizetype(fieldCount) * 5 > r.remaining())
        return WireRow::Malformed;
    const qsizetype fieldsAt = r.position();
    for (quint32 i = 0; i < fieldCount; ++i) {
        const quint8 t = r.u8();
        r.skipBytes();
        if (!r.ok() || !validFieldType(t))
            return WireRow::Malformed;
        if (i % kStepsPerClockRead == 0 && budget->Expired())
            return WireRow::OverLimit;
    }
    const quint32 rowCount = r.u32();
    // Every cell takes at least its null flag; a row without fields takes nothing, so there is
    // no such row.
    if (!r.ok() || (fieldCount == 0 ? rowCount > 0
                                    : qsizetype(rowCount) > r.remaining() / qsizetype(fieldCount)))
        return WireRow::Malformed;
    quint32 steps = 0;
    for (quint32 i = 0; i < rowCount; ++i) {
        // The field list is walked beside each row: it gives the types without being kept.
        ByteReader fields(bytes, fieldsAt);
        for (quint32 c = 0; c < fieldCount; ++c) {
            const auto type = TFieldType(fields.u8());
            const bool present = r.u8() != 0;
            if (++steps % kStepsPerClockRead == 0 && budget->Expired())
                return WireRow::OverLimit;
            if (!present || i != 0) {
                fields.skipBytes();
                if (present && !SkipFieldValue(r, type))
                    return WireRow::Malformed;
                continue;
            }
            const QString name = fields.text();
            QVariant v;
            qsizetype valueBytes = 0;
            switch (type) {
                case TFieldType::ftString: {
                    const QString text = r.text();
                    valueBytes = 2 * text.size();
                    v = text;
                    break;
                }
                case TFieldType::ftInteger:
                    v = r.i64();
                    break;
                case TFieldType::ftBoolean:
                    v = qint64(r.u8() != 0 ? 1 : 0);
                    break;
                case TFieldType::ftFloat:
                    v = r.f64();
                    break;
                case TFieldType::ftDateTime:
                    v = QDateTime::fromMSecsSinceEpoch(r.i64());
                    break;
                case TFieldType::ftBlob: {
                    const QByteArray b = r.bytes();
                    valueBytes = b.size();
                    v = b;
                    break;
                }
            }
            if (!r.ok())
                return WireRow::Malformed;
            if (!v.isValid() || v.isNull())
                continue;
            if (!budget->TakeMemory(keptCost(name.size(), valueBytes)))
                return WireRow::OverLimit;
            row->push_back(NamedValue{name, std::move(v)});
        }
    }
    if (!r.ok() || !r.atEnd())
        return WireRow::Malformed;
    return WireRow::Read;
}

}  // namespace

WireRow RowFromDataSetWire(const QByteArray& bytes, RequestBudget* budget, NamedRow* row) {
    row->clear();
    const WireRow got = readFirstRow(bytes, budget, row);
    if (got != WireRow::Read)
        row->clear();
    return got;
}

}  // namespace qbserver
