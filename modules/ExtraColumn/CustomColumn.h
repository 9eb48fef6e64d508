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

// A name a new field may take: a plain identifier that is no SQL keyword, no row-id alias and no
// column name of the tables the attendee lists join with Employee, compared without regard to
// letter case. A column of such a name would make the joined lists' statements ambiguous.
bool IsFreeColumnName(const QString& name);

// "ALTER TABLE Employee ADD <name> Varchar(50)"; empty for a name that breaks the rule.
QString AddColumnStatement(const QString& name);

// The drop of the column and the delete of its ExtraColumn rows, in this order; empty for a name
// that breaks the rule.
QStringList DeleteFieldStatements(const QString& name);

// The condition that selects the field's ExtraColumn row.
QString FieldCondition(const QString& name);

}  // namespace ExtraColumn
