#pragma once
// SQLite's keywords, upper case and sorted byte-wise, as the server's engine lists them
// (sqlite3_keyword_name). The client keeps its own copy so that no module links the engine;
// tests/extracolumn compares it with the engine's list, so a newer engine with a new keyword
// shows there first.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <string_view>

namespace ExtraColumn {

// clang-format off
inline constexpr std::array<std::string_view, 147> kSqlKeywords = {
    "ABORT", "ACTION", "ADD", "AFTER", "ALL", "ALTER", "ALWAYS", "ANALYZE", "AND", "AS", "ASC",
    "ATTACH", "AUTOINCREMENT",
    "BEFORE", "BEGIN", "BETWEEN", "BY",
    "CASCADE", "CASE", "CAST", "CHECK", "COLLATE", "COLUMN", "COMMIT", "CONFLICT", "CONSTRAINT",
    "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
    "DATABASE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DETACH", "DISTINCT",
    "DO", "DROP",
    "EACH", "ELSE", "END", "ESCAPE", "EXCEPT", "EXCLUDE", "EXCLUSIVE", "EXISTS", "EXPLAIN",
    "FAIL", "FILTER", "FIRST", "FOLLOWING", "FOR", "FOREIGN", "FROM", "FULL",
    "GENERATED", "GLOB", "GROUP", "GROUPS",
    "HAVING",
    "IF", "IGNORE", "IMMEDIATE", "IN", "INDEX", "INDEXED", "INITIALLY", "INNER", "INSERT",
    "INSTEAD", "INTERSECT", "INTO", "IS", "ISNULL",
    "JOIN",
    "KEY",
    "LAST", "LEFT", "LIKE", "LIMIT",
    "MATCH", "MATERIALIZED",
    "NATURAL", "NO", "NOT", "NOTHING", "NOTNULL", "NULL", "NULLS",
    "OF", "OFFSET", "ON", "OR", "ORDER", "OTHERS", "OUTER", "OVER",
    "PARTITION", "PLAN", "PRAGMA", "PRECEDING", "PRIMARY",
    "QUERY",
    "RAISE", "RANGE", "RECURSIVE", "REFERENCES", "REGEXP", "REINDEX", "RELEASE", "RENAME",
    "REPLACE", "RESTRICT", "RETURNING", "RIGHT", "ROLLBACK", "ROW", "ROWS",
    "SAVEPOINT", "SELECT", "SET",
    "TABLE", "TEMP", "TEMPORARY", "THEN", "TIES", "TO", "TRANSACTION", "TRIGGER",
    "UNBOUNDED", "UNION", "UNIQUE", "UPDATE", "USING",
    "VACUUM", "VALUES", "VIEW", "VIRTUAL",
    "WHEN", "WHERE", "WINDOW", "WITH", "WITHOUT",
};
// clang-format on

static_assert(std::is_sorted(kSqlKeywords.begin(), kSqlKeywords.end()));

// True when the name is one of the keywords, its ASCII letters in any case (as the engine reads
// them).
inline bool IsSqlKeyword(const QString& name) {
    QByteArray upper;
    upper.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() > 0x7f)
            return false;
        const char a = char(c.unicode());
        upper += (a >= 'a' && a <= 'z') ? char(a - 'a' + 'A') : a;
    }
    return std::binary_search(kSqlKeywords.begin(), kSqlKeywords.end(),
                              std::string_view(upper.constData(), size_t(upper.size())));
}

}  // namespace ExtraColumn
