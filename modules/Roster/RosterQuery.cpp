#include "RosterQuery.h"

#include "EntityTable.h"

namespace Roster {

QString ListQuery() {
    return QStringLiteral(
        "SELECT CardId,Name,Mobile,WeiXinId,Job,Company,Mailbox,Remark,DEPNAME,Employee.CreateTime "
        "FROM EMPLOYEE INNER JOIN DEPARTMENT ON EMPLOYEE.DEPID=DEPARTMENT.ID ");
}

QString CategoryFilter(int categoryId) {
    return QStringLiteral(" and DEPARTMENT.Id='") + QString::number(categoryId) +
           QStringLiteral("' ");
}

QString SearchFilter(const QString& column, const QString& text) {
    if (column.compare(QLatin1String("CreateTime"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" and datediff(day,Employee.CreateTime,") + QuotedStr(text) +
               QStringLiteral(")=0 ");
    return QStringLiteral(" and ") + column + QStringLiteral(" like ") +
           QuotedStr(QLatin1Char('%') + LiteralLikeText(text) + QLatin1Char('%')) +
           QLatin1Char(' ');
}

QString LiteralLikeText(const QString& text) {
    QString pattern;
    pattern.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'[')
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

QStringList DeleteStatements(const QStringList& cardIds) {
    QStringList statements;
    for (const QString& id : cardIds)
        statements << QStringLiteral("delete from Employee where CardId=") + QuotedStr(id);
    return statements;
}

int PageCountOf(qint64 total, int size) {
    if (size <= 0 || total <= 0)
        return 0;
    qint64 pages = total / size;
    if (pages * size < total)
        ++pages;
    return int(qMin<qint64>(pages, INT_MAX));
}

}  // namespace Roster
