#include "CustomColumn.h"

#include "EntityTable.h"
#include "SqlKeywords.h"

namespace ExtraColumn {
namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The columns of CHRY, Department and Meeting, and the names the check-in lists give their
// keys; the lists name these unqualified next to Employee's columns.
const char* const kJoinedColumns[] = {
    "ID",      "CardId",   "MeetingId",  "ISCH",  "IsQd",  "QdTime",    "QdPhoto", "EmpNo",
    "DepName", "Password", "DepId",      "PY",    "Title", "BeginTime", "EndTime", "Remark",
    "IsClose", "ChryId",   "EmployeeId", "rowid", "oid",   "_rowid_"};

}  // namespace

bool IsCustomColumnName(const QString& name) {
    if (name.isEmpty() || name.size() > kMaxColumnName || isAsciiDigit(name.front()))
        return false;
    for (const QChar c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'_')
            return false;
    return true;
}

bool IsFreeColumnName(const QString& name) {
    if (!IsCustomColumnName(name))
        return false;
    for (const char* taken : kJoinedColumns)
        if (name.compare(QLatin1String(taken), Qt::CaseInsensitive) == 0)
            return false;
    return !IsSqlKeyword(name);
}

QString AddColumnStatement(const QString& name) {
    if (!IsCustomColumnName(name))
        return {};
    return QStringLiteral("ALTER TABLE Employee ADD ") + name + QStringLiteral(" Varchar(50)");
}

QStringList DeleteFieldStatements(const QString& name) {
    if (!IsCustomColumnName(name))
        return {};
    return {QStringLiteral("ALTER TABLE Employee DROP COLUMN ") + name,
            QStringLiteral("delete from ExtraColumn where Field=") + QuotedStr(name)};
}

QString FieldCondition(const QString& name) {
    return QStringLiteral("Field=") + QuotedStr(name);
}

}  // namespace ExtraColumn
