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

// Per attendee number, in the given order: the delete of the attendee's meeting rows (those that
// name the attendee, in every meeting), then that of the attendee. Sent as one batch, so the
// attendee and its meeting rows go together or not at all, and nothing is left behind for a
// later attendee of the number to take over.
QStringList DeleteStatements(const QStringList& cardIds);

// The count of the meeting rows that DeleteStatements takes along ("num") and of those of them
// checked in ("checkedin").
QString MeetingRowsCountSql(const QStringList& cardIds);

// Pages of 'size' rows that 'total' rows fill: the ceiling, 0 for no rows.
int PageCountOf(qint64 total, int size);

}  // namespace Roster
