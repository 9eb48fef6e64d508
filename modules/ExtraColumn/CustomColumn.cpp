/*
 * Decides whether a typed column name may become a new custom field of Employee, and builds the
 * statements that add and drop that column. IsCustomColumnName is the gate: each statement builder
 * returns nothing for a name that fails it, and NewColumnNameFault runs it before testing the name
 * against the SQL keywords, the row-id aliases and the fixed column lists, each test ignoring
 * letter case.
 */
#include "CustomColumn.h"

#include "EntityTable.h"
#include "SqlKeywords.h"

namespace ExtraColumn {
namespace {

// Only A–Z and a–z count; letters of other scripts fail, so a name stays plain ASCII.
bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Employee's own columns (the server's schema), the generated ones included.
const char* const kEmployeeColumns[] = {
    "Id",      "CardId", "DepId", "Name",  "Mobile",     "WeiXinId", "Job",     "Company",
    "Mailbox", "Remark", "Photo", "WXImg", "CreateTime", "EmpNo",    "EmpName", "Number"};

// The columns of CHRY, Department and Meeting, and the names the check-in lists give their
// keys; the lists name these unqualified next to Employee's columns.
const char* const kJoinedColumns[] = {"ID",     "CardId",  "MeetingId", "ISCH",      "IsQd",
                                      "QdTime", "QdPhoto", "EmpNo",     "DepName",   "Password",
                                      "DepId",  "PY",      "Title",     "BeginTime", "EndTime",
                                      "Remark", "IsClose", "ChryId",    "EmployeeId"};

// Every table has these names for its row id.
const char* const kRowIdAliases[] = {"rowid", "oid", "_rowid_"};

// Compares the name with each listed name regardless of case, so "MOBILE" matches "Mobile".
template <size_t N>
bool named(const QString& name, const char* const (&names)[N]) {
    for (const char* taken : names)
        if (name.compare(QLatin1String(taken), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

bool IsCustomColumnName(const QString& name) {
    // An empty name, a name longer than kMaxColumnName, or one starting with a digit fails;
    // "C_dizhi" passes, while "2x" and "C-x" do not.
    if (name.isEmpty() || name.size() > kMaxColumnName || isAsciiDigit(name.front()))
        return false;
    for (const QChar c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'_')
            return false;
    return true;
}

ColumnNameFault NewColumnNameFault(const QString& name) {
    if (!IsCustomColumnName(name))
        return ColumnNameFault::NotIdentifier;
    // The tests run in this order, so a name found in more than one list gets the first fault:
    // "CardId" is in both column lists and reports EmployeeColumn.
    if (IsSqlKeyword(name) || named(name, kRowIdAliases))
        return ColumnNameFault::Reserved;
    if (named(name, kEmployeeColumns))
        return ColumnNameFault::EmployeeColumn;
    if (named(name, kJoinedColumns))
        return ColumnNameFault::JoinedColumn;
    return ColumnNameFault::None;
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
