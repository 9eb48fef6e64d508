#include "CustomColumn.h"

#include "EntityTable.h"

namespace ExtraColumn {
namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

bool IsCustomColumnName(const QString& name) {
    if (name.isEmpty() || name.size() > kMaxColumnName || isAsciiDigit(name.front()))
        return false;
    for (const QChar c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'_')
            return false;
    return true;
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
