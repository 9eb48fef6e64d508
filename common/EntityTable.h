#pragma once
// The entity family: a row class that maps one row of a table and a list class that owns a set
// of rows and loads them. The pattern is written once here; each table states its own part as
// data in one TEntityTable (table name, columns with their members, has-value flags and
// widths, and which optional operations it has) and declares its fields and setters.
//
//     class TMeeting : public TEntity<TMeeting> { ...fields, flags, setters...
//         static constexpr bool kRowDelete = true;  // TMeeting::Delete exists
//         static constexpr bool kListPut = true;    // TMeetingList::Put exists
//         static const TEntityTable<TMeeting>& Table(); };
//     using TMeetingList = TEntityList<TMeeting>;
//
// Rules every member follows:
// - a text read from a row loses its blanks and control characters at both ends;
// - a text written to a row is cut to its column's width in GBK bytes, never splitting a
//   character (a Chinese character is two bytes);
// - a column is written only while its has-value flag is set, and the key is never written
//   (the database assigns it; a row read from the database keeps it only to be found again);
// - Load answers none (nullptr) when the read fails, and an empty list when no rows come back.
//
// Ownership: whoever constructs a row, or receives one from CreateFromDataSet, owns it, and Add
// hands it to a list. A row in a list is freed only by the list (Delete with its index, or the
// list's destructor); Get lends it. Put stores a row without freeing the one it replaces: the
// list owns the stored one, and whoever holds the replaced one owns it from then on.
//
// The classes show no messages; they answer, and the module decides what to show. They are used
// on the GUI thread only.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "Gbk.h"
#include "QBException.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"

// Helpers the family shares with its callers.

// Blanks and control characters (everything up to U+0020) removed at both ends.
QString TrimText(const QString& text);

// An SQL string literal: the text in single quotes, each single quote inside doubled.
QString QuotedStr(const QString& text);

// "SELECT [c1],[c2] FROM table", then " WHERE condition" when the condition is not empty and
// " ORDER BY order" when the order is not empty. Condition and order go in as they are: callers
// build them from fixed column names, keys they hold and QuotedStr literals.
QString EntitySelectStatement(const QString& table, const QStringList& columns,
                              const QString& condition, const QString& order);
// "DELETE FROM table", with " WHERE condition" when the condition is not empty.
QString EntityDeleteStatement(const QString& table, const QString& condition);

// One field of a row template. The dataset keeps no widths: the row class cuts its texts
// before they go in.
struct TEntityFieldDef {
    QString Name;
    TFieldType Type;
};

// A new in-memory dataset with one field per definition, in order, open and empty.
std::unique_ptr<TClientDataSet> CreateEntityDataSet(const std::vector<TEntityFieldDef>& fields);

// The table description.

template <class Row>
struct TEntityColumn {
    using Member = std::variant<qint32 Row::*, QString Row::*, QDateTime Row::*, bool Row::*>;
    const char* Name;
    Member Value;
    bool Row::*Has;
    int Size = 0;      // width in GBK bytes; texts only
    bool Key = false;  // assigned by the database, never written
};

template <class Row>
struct TEntityTable {
    const char* Name;
    std::vector<TEntityColumn<Row>> Columns;

    const TEntityColumn<Row>* Column(const QString& name) const {
        for (const auto& c : Columns)
            if (name.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }
};

namespace EntityDetail {
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

template <class Row>
TFieldType FieldTypeOf(const typename TEntityColumn<Row>::Member& member) {
    return std::visit(Overloaded{[](qint32 Row::*) { return TFieldType::ftInteger; },
                                 [](QString Row::*) { return TFieldType::ftString; },
                                 [](QDateTime Row::*) { return TFieldType::ftDateTime; },
                                 [](bool Row::*) { return TFieldType::ftBoolean; }},
                      member);
}
}  // namespace EntityDetail

// The row class.

template <class Row>
class TEntity {
public:
    // The row template of the table: one field per column, in column order, open and empty.
    static std::unique_ptr<TClientDataSet> CreateMemDataSet() {
        std::vector<TEntityFieldDef> defs;
        for (const auto& c : Row::Table().Columns)
            defs.push_back({QLatin1String(c.Name), EntityDetail::FieldTypeOf<Row>(c.Value)});
        return CreateEntityDataSet(defs);
    }

    // A new row from the dataset's current row, or none for a closed or empty dataset. A NULL
    // field leaves its value 0, empty, invalid or false and its flag clear. The dataset does
    // not move. Raises EDatabaseError when the dataset lacks one of the columns.
    static std::unique_ptr<Row> CreateFromDataSet(const TClientDataSet* dataset) {
        if (!dataset || !dataset->Active() || dataset->RecordCount() <= 0)
            return nullptr;
        auto row = std::make_unique<Row>();
        for (const auto& c : Row::Table().Columns) {
            const TField* f = dataset->FieldByName(QLatin1String(c.Name));
            const bool present = !f->IsNull();
            (*row).*c.Has = present;
            if (!present)
                continue;
            std::visit(EntityDetail::Overloaded{
                           [&](qint32 Row::*m) { (*row).*m = f->AsInteger(); },
                           [&](QString Row::*m) { (*row).*m = TrimText(f->AsString()); },
                           [&](QDateTime Row::*m) { (*row).*m = f->AsDateTime(); },
                           [&](bool Row::*m) { (*row).*m = f->AsBoolean(); }},
                       c.Value);
        }
        return row;
    }

    // Appends the set columns as a new row of the table. False when the row cannot be built (the
    // database is then not called) or the accessor reports failure.
    bool Insert(TDBAccessor* dba) const {
        std::unique_ptr<TClientDataSet> ds = BuildRow();
        return ds && dba && dba->AppendRecord(QLatin1String(Row::Table().Name), ds.get());
    }

    // Writes the set columns into the rows the condition selects; the others keep their values.
    // rowsAffected, when given, receives the count of rows changed.
    bool Update(TDBAccessor* dba, const QString& condition, int* rowsAffected = nullptr) const {
        std::unique_ptr<TClientDataSet> ds = BuildRow();
        return ds && dba &&
               dba->UpdateRecord(QLatin1String(Row::Table().Name), condition, ds.get(),
                                 rowsAffected);
    }

    // Deletes the rows the condition selects; an empty condition deletes every row. The row's
    // own fields play no part.
    static bool Delete(TDBAccessor* dba, const QString& condition) requires(Row::kRowDelete) {
        return dba &&
               dba->ExecuteSql(EntityDeleteStatement(QLatin1String(Row::Table().Name), condition));
    }

    // The text as the column would store it: cut to the column's width. Callers that test a
    // typed text against stored ones compare this form.
    static QString StoredText(const char* column, const QString& text) {
        const TEntityColumn<Row>* c = Row::Table().Column(QLatin1String(column));
        return c && c->Size > 0 ? GbkCut(text, c->Size) : text;
    }

    // The column's width in GBK bytes; 0 for a column that is no text or is not cut.
    static int Width(const char* column) {
        const TEntityColumn<Row>* c = Row::Table().Column(QLatin1String(column));
        return c ? c->Size : 0;
    }

    // The statement Load sends.
    static QString SelectStatement(const QString& condition, const QString& order) {
        QStringList names;
        for (const auto& c : Row::Table().Columns) names << QLatin1String(c.Name);
        return EntitySelectStatement(QLatin1String(Row::Table().Name), names, condition, order);
    }

protected:
    template <class T, class V>
    void Assign(T Row::*member, bool Row::*has, V&& value) {
        static_cast<Row&>(*this).*member = std::forward<V>(value);
        static_cast<Row&>(*this).*has = true;
    }

private:
    static QString GbkCut(const QString& text, int bytes) { return GbkLeft(text, bytes); }

    // The one-row dataset that Insert and Update send, or none when building it raised.
    std::unique_ptr<TClientDataSet> BuildRow() const {
        const Row& self = static_cast<const Row&>(*this);
        try {
            std::unique_ptr<TClientDataSet> ds = CreateMemDataSet();
            ds->Append();
            for (const auto& c : Row::Table().Columns) {
                if (c.Key || !(self.*c.Has))
                    continue;
                TField* f = ds->FieldByName(QLatin1String(c.Name));
                std::visit(EntityDetail::Overloaded{
                               [&](qint32 Row::*m) { f->SetAsInteger(self.*m); },
                               [&](QString Row::*m) {
                                   f->SetAsString(c.Size > 0 ? GbkCut(self.*m, c.Size) : self.*m);
                               },
                               [&](QDateTime Row::*m) { f->SetAsDateTime(self.*m); },
                               [&](bool Row::*m) { f->SetAsBoolean(self.*m); }},
                           c.Value);
            }
            ds->Post();
            return ds;
        } catch (const EQBException&) {
            return nullptr;
        }
    }
};

// The list class.

template <class Row>
class TEntityList {
public:
    TEntityList() = default;
    ~TEntityList() {
        for (Row* r : items_) delete r;
    }
    TEntityList(const TEntityList&) = delete;
    TEntityList& operator=(const TEntityList&) = delete;

    int Count() const { return int(items_.size()); }
    const std::vector<Row*>& Items() const { return items_; }

    // Appends the row; the list owns it from now on.
    void Add(std::unique_ptr<Row> row) { items_.push_back(row.release()); }

    // Frees the row at the index and closes the gap. An index out of range does nothing.
    void Delete(int index) {
        if (!inRange(index))
            return;
        Row* r = items_[size_t(index)];
        items_.erase(items_.begin() + index);
        delete r;
    }

    // The row at the index, lent (nullptr out of range).
    Row* Get(int index) const { return inRange(index) ? items_[size_t(index)] : nullptr; }

    // Stores the row at the index; the list owns it from now on. The row it replaces is not
    // freed: its holder owns it. Storing the row that is there already changes nothing. An
    // index out of range does nothing (the list does not take the row).
    void Put(int index, Row* row) requires(Row::kListPut) {
        if (inRange(index) && items_[size_t(index)] != row)
            items_[size_t(index)] = row;
    }

    // Reads the rows of the table that the condition selects, in the given order. None when the
    // read fails (or its rows lack a column); an empty list when no rows come back.
    static std::unique_ptr<TEntityList> Load(TDBAccessor* dba, const QString& condition,
                                             const QString& order) {
        if (!dba)
            return nullptr;
        TClientDataSet ds;
        if (!dba->ReadDataset(TEntity<Row>::SelectStatement(condition, order), &ds))
            return nullptr;
        auto list = std::make_unique<TEntityList>();
        try {
            for (ds.First(); !ds.Eof(); ds.Next()) list->Add(Row::CreateFromDataSet(&ds));
        } catch (const EQBException&) {
            return nullptr;
        }
        return list;
    }

private:
    bool inRange(int index) const { return index >= 0 && index < int(items_.size()); }
    std::vector<Row*> items_;
};
