/*
 * Builds the SQL texts of the attendee list: the unfiltered join, the category and search filters
 * that are appended to it, the count and delete statements for a set of attendee numbers, and the
 * page count of a result. Every operator value goes through QuotedStr, and search text also goes
 * through LiteralLikeText.
 */
#include "RosterQuery.h"

#include "EntityTable.h"

namespace Roster {

QString ListQuery() {
    return QStringLiteral(
        "SELECT CardId,Name,Mobile,WeiXinId,Job,Company,Mailbox,Remark,DEPNAME,Employee.CreateTime "
        "FROM EMPLOYEE INNER JOIN DEPARTMENT ON EMPLOYEE.DEPID=DEPARTMENT.ID ");
}

QString CategoryFilter(int categoryId) {
    // The id is an int, so its digits go between the quotes as they are.
    return QStringLiteral(" and DEPARTMENT.Id='") + QString::number(categoryId) +
           QStringLiteral("' ");
}

QString SearchFilter(const QString& column, const QString& text) {
    // datediff by day equal to 0 matches any time on the calendar day of the typed text, which is
    // passed as a quoted literal.
    if (column.compare(QLatin1String("CreateTime"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" and datediff(day,Employee.CreateTime,") + QuotedStr(text) +
               QStringLiteral(")=0 ");
    // The column name goes in unquoted; the text is escaped for LIKE first and then quoted.
    return QStringLiteral(" and ") + column + QStringLiteral(" like ") +
           QuotedStr(QLatin1Char('%') + LiteralLikeText(text) + QLatin1Char('%')) +
           QLatin1Char(' ');
}

QString LiteralLikeText(const QString& text) {
    QString pattern;
    pattern.reserve(text.size());
    for (const QChar c : text) {
        // For example, "50%_a" becomes "50[%][_]a".
        if (c == u'%' || c == u'_' || c == u'[')
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

namespace {
// The meeting rows of the attendees of these numbers: those that name them, as the lists join.
QString meetingRowsOf(const QStringList& quotedIds) {
    // The inner select keeps only the numbers that exist in Employee.
    return QStringLiteral("CardId in (select CardId from Employee where CardId in (") +
           quotedIds.join(QLatin1Char(',')) + QStringLiteral("))");
}
}  // namespace

QString MeetingRowsCountSql(const QStringList& cardIds) {
    QStringList quoted;
    for (const QString& id : cardIds) quoted << QuotedStr(id);
    return QStringLiteral(
               "select count(*) as num,count(case when IsQd=1 then 1 end) as checkedin "
               "from CHRY where ") +
           meetingRowsOf(quoted);
}

QStringList DeleteStatements(const QStringList& cardIds) {
    QStringList statements;
    for (const QString& id : cardIds) {
        // Each number is quoted once and used in both statements, the CHRY delete before the
        // Employee delete.
        const QString quoted = QuotedStr(id);
        statements << QStringLiteral("delete from CHRY where ") + meetingRowsOf({quoted})
                   << QStringLiteral("delete from Employee where CardId=") + quoted;
    }
    return statements;
}

int PageCountOf(qint64 total, int size) {
    if (size <= 0 || total <= 0)
        return 0;
    qint64 pages = total / size;
    // Ceiling division: 101 rows of 50 give 2, then 2 * 50 < 101 gives 3; the result is capped at
    // INT_MAX.
    if (pages * size < total)
        ++pages;
    return int(qMin<qint64>(pages, INT_MAX));
}

}  // namespace Roster
