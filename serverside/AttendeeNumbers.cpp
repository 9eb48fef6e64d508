#include "AttendeeNumbers.h"

#include "AttendeeNumber.h"
#include "QbServer.h"
#include "ServerDatabase.h"
#include "TClientDataSet.h"

namespace serverside {

namespace {

// The characters the client's trim removed until the Unicode blanks joined them: U+0001 to
// U+0020.
QString asciiBlankSet() {
    QStringList codes;
    for (int c = 1; c <= 0x20; ++c) codes << QString::number(c);
    return QStringLiteral("char(") + codes.join(u',') + u')';
}

// The characters the editor and the door trim now (AttendeeNumber.h); U+0000 cannot stand in an
// SQLite text.
QString numberBlankSet() {
    QStringList codes;
    for (const NumberBlankRange& r : kNumberBlanks)
        for (int c = qMax<int>(r.First, 1); c <= r.Last; ++c) codes << QString::number(c);
    return QStringLiteral("char(") + codes.join(u',') + u')';
}

bool trimNumbers(qbserver::ServerDatabase& db, const QString& set, QString* error) {
    const auto trim = [&](const char* column) {
        return QStringLiteral("trim(%1,%2)").arg(QLatin1String(column), set);
    };
    // A number that trimming changes: compared byte for byte, as NOCASE ignores trailing blanks.
    const auto untrimmed = [&](const char* column) {
        return QStringLiteral("%1 <> %2 COLLATE BINARY").arg(QLatin1String(column), trim(column));
    };
    // What a clash names, to be read in the log.
    const auto row = [](const char* table, const char* key, const char* alias) {
        return QStringLiteral("'%1 row %2 ' || %3.%2 || ' (\"' || %3.CardId || '\")'")
            .arg(QLatin1String(table), QLatin1String(key), QLatin1String(alias));
    };
    // Each attendee to trim with the CHRY rows to trim that name it (the order is fixed: the
    // number finds its rows through the index on CHRY.CardId).
    const QString rowsOfTrimmed = QStringLiteral(
        "NumberTrim n CROSS JOIN CHRY c ON c.CardId = n.Old CROSS JOIN ChryTrim t ON t.ID = c.ID");
    const QStringList prepare = {
        // The attendees to trim, each with its number as stored and trimmed.
        QStringLiteral("CREATE TEMP TABLE NumberTrim (Id INTEGER PRIMARY KEY, Old TEXT, "
                       "New TEXT COLLATE NOCASE)"),
        QStringLiteral("CREATE INDEX temp.NumberTrim_New ON NumberTrim(New)"),
        QStringLiteral("INSERT INTO NumberTrim SELECT Id, CardId, %1 FROM Employee "
                       "WHERE %2 AND %1 <> ''")
            .arg(trim("CardId"), untrimmed("CardId")),
        // Every CHRY row that trimming would change, with its number trimmed.
        QStringLiteral("CREATE TEMP TABLE ChryTrim (ID INTEGER PRIMARY KEY, MeetingId INTEGER, "
                       "New TEXT COLLATE NOCASE)"),
        QStringLiteral("CREATE INDEX temp.ChryTrim_New ON ChryTrim(MeetingId, New)"),
        QStringLiteral("INSERT INTO ChryTrim SELECT ID, MeetingId, %1 FROM CHRY WHERE %2")
            .arg(trim("CardId"), untrimmed("CardId")),
        // The attendees left as they are, with the first row each would clash with.
        QStringLiteral("CREATE TEMP TABLE NumberClash (Id INTEGER PRIMARY KEY, Other TEXT)"),
        // Another attendee holds the trimmed number (NOCASE, so also with trailing blanks) ...
        QStringLiteral("INSERT OR IGNORE INTO NumberClash SELECT n.Id, %1 FROM NumberTrim n "
                       "CROSS JOIN Employee e ON e.CardId = n.New AND e.Id <> n.Id")
            .arg(row("Employee", "Id", "e")),
        // ... or would hold it once trimmed too.
        QStringLiteral("INSERT OR IGNORE INTO NumberClash SELECT n.Id, %1 FROM NumberTrim n "
                       "CROSS JOIN NumberTrim o ON o.New = n.New AND o.Id <> n.Id "
                       "CROSS JOIN Employee e ON e.Id = o.Id")
            .arg(row("Employee", "Id", "e")),
        // One of its CHRY rows, trimmed, would equal another row of the same meeting: one that
        // holds that number already ...
        QStringLiteral("INSERT OR IGNORE INTO NumberClash SELECT n.Id, %1 || ' beside ' || %2 "
                       "FROM %3 CROSS JOIN CHRY d ON d.MeetingId = c.MeetingId "
                       "AND d.CardId = t.New AND d.ID <> c.ID")
            .arg(row("CHRY", "ID", "c"), row("CHRY", "ID", "d"), rowsOfTrimmed),
        // ... or that would hold it once trimmed too.
        QStringLiteral("INSERT OR IGNORE INTO NumberClash SELECT n.Id, %1 || ' beside ' || %2 "
                       "FROM %3 CROSS JOIN ChryTrim u ON u.MeetingId = t.MeetingId "
                       "AND u.New = t.New AND u.ID <> t.ID CROSS JOIN CHRY d ON d.ID = u.ID")
            .arg(row("CHRY", "ID", "c"), row("CHRY", "ID", "d"), rowsOfTrimmed),
    };
    if (!db.ExecuteBatch(prepare, error))
        return false;

    TClientDataSet clashes;
    if (!db.ReadDataset(QStringLiteral("SELECT n.Id, n.Old, c.Other FROM NumberClash c "
                                       "JOIN NumberTrim n ON n.Id = c.Id ORDER BY n.Id"),
                        &clashes, error))
        return false;
    for (clashes.First(); !clashes.Eof(); clashes.Next())
        qbserver::Log(
            QStringLiteral("attendee number \"%1\" (Employee row Id %2) and its CHRY rows keep "
                           "their blanks: trimmed, it would clash with %3")
                .arg(clashes.Fields(1)->AsString(), clashes.Fields(0)->AsString(),
                     clashes.Fields(2)->AsString()));

    // The CHRY rows of the attendees trimmed are those whose number names the attendee now.
    qint64 chryRows = 0, attendees = 0;
    const QString kept = QStringLiteral("NOT IN (SELECT Id FROM NumberClash)");
    if (!db.Execute(QStringLiteral("UPDATE CHRY SET CardId = %1 WHERE ID IN (SELECT t.ID FROM "
                                   "%2 WHERE n.Id %3)")
                        .arg(trim("CardId"), rowsOfTrimmed, kept),
                    &chryRows, error) ||
        !db.Execute(QStringLiteral("UPDATE Employee SET CardId = (SELECT New FROM NumberTrim n "
                                   "WHERE n.Id = Employee.Id) WHERE Id IN (SELECT Id FROM "
                                   "NumberTrim WHERE Id %1)")
                        .arg(kept),
                    &attendees, error) ||
        !db.ExecuteBatch({QStringLiteral("DROP TABLE temp.NumberClash"),
                          QStringLiteral("DROP TABLE temp.ChryTrim"),
                          QStringLiteral("DROP TABLE temp.NumberTrim")},
                         error))
        return false;
    if (attendees > 0)
        qbserver::Log(QStringLiteral("trimmed the blanks around %1 attendee numbers and %2 "
                                     "CHRY rows")
                          .arg(attendees)
                          .arg(chryRows));
    return true;
}

}  // namespace

bool TrimAttendeeNumbers(qbserver::ServerDatabase& db, QString* error) {
    return trimNumbers(db, asciiBlankSet(), error);
}

bool TrimAttendeeNumberBlanks(qbserver::ServerDatabase& db, QString* error) {
    return trimNumbers(db, numberBlankSet(), error);
}

bool RemoveLeftoverMeetingRows(qbserver::ServerDatabase& db, QString* error) {
    const QString leftover =
        QStringLiteral("NOT EXISTS (SELECT 1 FROM Employee e WHERE e.CardId = CHRY.CardId)");
    TClientDataSet found;
    if (!db.ReadDataset(QStringLiteral("SELECT count(*), count(CASE WHEN IsQd = 1 THEN 1 END), "
                                       "count(DISTINCT MeetingId) FROM CHRY WHERE %1")
                            .arg(leftover),
                        &found, error))
        return false;
    found.First();
    const qint64 rows = found.Fields(0)->AsLargeInt();
    if (rows == 0)
        return true;
    if (!db.Execute(QStringLiteral("DELETE FROM CHRY WHERE %1").arg(leftover), nullptr, error))
        return false;
    qbserver::Log(QStringLiteral("removed %1 CHRY rows whose number names no attendee (%2 of "
                                 "them checked in, in %3 meetings)")
                      .arg(rows)
                      .arg(found.Fields(1)->AsLargeInt())
                      .arg(found.Fields(2)->AsLargeInt()));
    return true;
}

}  // namespace serverside
