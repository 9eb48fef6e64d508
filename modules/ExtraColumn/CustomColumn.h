#pragma once
// The custom column of an attendee field: its name rule and the statements that add and drop it.
// A name enters a statement only after it passed the rule, so no typed text changes what the
// statement does.
#include <QString>
#include <QStringList>

namespace ExtraColumn {

constexpr int kMaxColumnName = 20;

// A plain identifier of at most 20 characters: ASCII letters, digits and the underscore, not
// beginning with a digit.
bool IsCustomColumnName(const QString& name);

// Why a new field may not take a name, so that the operator reads what is wrong with it.
enum class ColumnNameFault {
    None,
    NotIdentifier,   // breaks the rule above
    Reserved,        // an SQL keyword or a row-id alias ("rowid")
    EmployeeColumn,  // one of Employee's own columns
    JoinedColumn,    // a column of a table the attendee lists join with Employee
};

// The fault of a name for a new field, the names compared without regard to letter case, as
// the database compares them. A column named like a joined one would make the joined lists'
// statements ambiguous. The custom columns Employee has are not known here: the form tests
// them against its fields.
ColumnNameFault NewColumnNameFault(const QString& name);

// "ALTER TABLE Employee ADD <name> Varchar(50)"; empty for a name that breaks the rule.
QString AddColumnStatement(const QString& name);

// The drop of the column and the delete of its ExtraColumn rows, in this order; empty for a name
// that breaks the rule.
QStringList DeleteFieldStatements(const QString& name);

// The condition that selects the field's ExtraColumn row.
QString FieldCondition(const QString& name);

}  // namespace ExtraColumn
