/*
 * Implements the shared text, SQL and dataset helpers that the entity row and list classes build
 * on.
 */
#include "EntityTable.h"

QString TrimText(const QString& text) {
    // Only code units up to U+0020 count as blanks, so U+00A0 and U+3000 stay: "  ab\t" gives
    // "ab".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20) ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20) --end;
    return text.mid(begin, end - begin);
}

QString QuotedStr(const QString& text) {
    // Each quote is doubled before the text is wrapped, so O'Neil becomes 'O''Neil'.
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString EntitySelectStatement(const QString& table, const QStringList& columns,
                              const QString& condition, const QString& order) {
    QStringList bracketed;
    // Column names are bracketed but the table name is not: table Meeting, columns ID and Name and
    // condition ID=3 give SELECT [ID],[Name] FROM Meeting WHERE ID=3.
    for (const QString& c : columns) bracketed << QLatin1Char('[') + c + QLatin1Char(']');
    QString sql = QStringLiteral("SELECT ") + bracketed.join(QLatin1Char(',')) +
                  QStringLiteral(" FROM ") + table;
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    return sql;
}

QString EntityDeleteStatement(const QString& table, const QString& condition) {
    QString sql = QStringLiteral("DELETE FROM ") + table;
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return sql;
}

std::unique_ptr<TClientDataSet> CreateEntityDataSet(const std::vector<TEntityFieldDef>& fields) {
    auto ds = std::make_unique<TClientDataSet>();
    // All fields are added before CreateDataSet opens the dataset.
    for (const TEntityFieldDef& f : fields) ds->AddField(f.Name, f.Type);
    ds->CreateDataSet();
    return ds;
}
