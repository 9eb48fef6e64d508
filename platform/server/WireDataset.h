#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "ServerDatabase.h"

class QByteArray;
struct sqlite3;
struct sqlite3_stmt;
class ByteWriter;

namespace qbserver {

class RequestBudget;

// The field type (TFieldType's number) that a declared column type asks for, or 0 when the
// declaration says nothing.
int FieldTypeOfDecl(const QString& declared);

// The field type of a result column: its declaration's, else the one its values ask for (seen:
// a bit 1 << SQLITE_<class> for each storage class met in the column); an integer column that
// also holds fractions is sent as a float column. Both readers of results decide with it.
int FieldTypeOfColumn(const QString& declared, unsigned seen);

// The names of a result's columns and their declared types (or the hints, for a statement over
// a subquery); read after the first step, when a changed schema has been prepared anew.
struct ResultColumns {
    std::vector<QString> names, decls;
};
ResultColumns ColumnsOf(sqlite3_stmt* st, const QStringList* hints);

// Steps a prepared statement to its end and writes its result in the dataset's wire form
// (TClientDataSet::Serialize) straight into out: the same bytes a dataset filled from the same
// rows would give, without a QVariant per cell. Column types come from the declared types (or
// the hints), else from the values; a column whose values do not fit its declared type is sent
// as text. Each row is charged to the budget as it is taken, as the dataset's reader does; the
// read stops when the budget says so. On failure out may hold a partial dataset; the caller
// drops it.
bool WriteDataset(sqlite3* db, sqlite3_stmt* st, const QStringList* hints, RequestBudget* budget,
                  ByteWriter* out, QString* error);

// The fields of the first row of a dataset in its wire form (TClientDataSet::Serialize) that are
// not NULL, as RowFromDataSet gives them, read without a dataset in between: the bytes are
// checked whole as TClientDataSet::Deserialize checks them, but nothing is kept for a field
// itself, and each value kept counts against the request's memory (and its time).
enum class WireRow {
    Read,       // row holds the values
    Malformed,  // the bytes are no dataset
    OverLimit,  // the request passed its budget; budget->Error() tells which limit
};
WireRow RowFromDataSetWire(const QByteArray& bytes, RequestBudget* budget, NamedRow* row);

}  // namespace qbserver
