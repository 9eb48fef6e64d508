#pragma once
// The SQL texts of the attendee list. Operator text enters only as string literals with each
// single quote doubled; column names come only from the fixed search list.
#include <QString>
#include <QStringList>

namespace Roster {

// The list query without filter: attendees joined with their category, no WHERE and no order;
// a filter, which always begins with " and ", extends the join condition.
QString ListQuery();

// " and DEPARTMENT.Id='<id>' ".
QString CategoryFilter(int categoryId);

// The filter of a search on one column of the search list: a calendar-day match on
// "CreateTime", a LIKE '%text%' on any other column, which finds the typed text as it is typed:
// its % _ and [ are no wildcards there.
QString SearchFilter(const QString& column, const QString& text);

// The text as a LIKE pattern in SQL Server's dialect that matches it literally: % _ and [ each
// in a set of its own ("[%]"). A ] outside a set, ^ and - are plain characters already.
QString LiteralLikeText(const QString& text);

// One delete per attendee number, in the given order.
QStringList DeleteStatements(const QStringList& cardIds);

// Pages of 'size' rows that 'total' rows fill: the ceiling, 0 for no rows.
int PageCountOf(qint64 total, int size);

}  // namespace Roster
