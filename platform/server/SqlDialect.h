#pragma once
#include <QDateTime>
#include <QString>

#include "SqlLike.h"

struct sqlite3;

// The SQL Server dialect that the modules send, run on SQLite.
//
// Rewrite changes only the statement text, token by token, for what SQLite cannot parse:
//   isnull(a, b)                 -> ifnull(a, b)
//   datediff(day, a, b)          -> datediff('day', a, b)   (also dateadd, datepart)
//   convert(varchar(100), x, n)  -> convert('varchar(100)', x, n)   (any known type name)
//   select top 5 ...             -> select ... LIMIT 5      (at the end of that select's scope)
//   N'text'                      -> 'text'
//   a LIKE b                     -> a MATCH b   (but for a plain prefix pattern, SqlLike.h,
//                                               whose final % is doubled: 'ab%' -> 'ab%%')
//   "like"(a, b)                 -> MATCH(a, b) (also [like] and `like`)
// String literals, quoted names and comments pass untouched, so no value is ever spliced.
//
// RegisterDialect adds to a connection: getdate() (one clock reading per statement, as SQL
// Server does), convert(type, x [, style]), varchar(n)/nvarchar(n), len(x), datediff(unit, a, b)
// and the collation NOCASE replaced by SQL Server's case-insensitive one, which also ignores
// trailing blanks ('001  ' = '001'), and LIKE with SQL Server's [...] sets (SqlLike.h). SQLite's
// glob, instr, replace, trim/ltrim/rtrim with a set, printf and format are replaced by ones
// that answer the same but stop with the statement's time (SqlBoundedText.h). The functions read
// their arguments where SQLite holds them or build in SQLite's memory, so that the request's
// memory limit counts what they take; the few conversions through QString that remain (a text
// that is not plain UTF-8, a type name) first reserve their room in SQLite's memory.
namespace qbsql {

QString Rewrite(const QString& sql);
// The same in time and memory linear in the text, for a request: its tokens are held in SQLite's
// memory, so that the request's memory limit counts them, and stop is asked now and then. False
// when stop ended it or the memory was refused; out is then incomplete.
bool Rewrite(const QString& sql, const MatchStop* stop, QString* out);

// The statement time that getdate() answers; set by the caller before each statement.
struct StatementClock {
    QDateTime now;
};

// Registers the functions and the collation; clock may be null (then getdate reads the clock).
// stop, when given, ends a long LIKE match and the other text functions (SqlLike.h).
bool RegisterDialect(sqlite3* db, StatementClock* clock, const MatchStop* stop = nullptr);

// A calendar date and time as the dialect reads and writes it.
struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};
// Accepts yyyy-mm-dd, yyyy/mm/dd, yyyy.mm.dd (one- or two-digit month and day) and yyyymmdd,
// optionally followed by a blank or T and hh:mi[:ss[.fff]]; false for anything else or an
// impossible date.
bool ParseDateTime(const QString& text, DateParts* out);
bool ParseDateTime(const char* text, int len, DateParts* out);
// "yyyy-MM-dd hh:mm:ss", with ".zzz" behind it only when the milliseconds are not 0.
QString FormatDateTime(const DateParts& d);
DateParts FromQDateTime(const QDateTime& dt);
QDateTime ToQDateTime(const DateParts& d);

}  // namespace qbsql
