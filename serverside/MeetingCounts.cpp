#include "MeetingCounts.h"

#include "ServerSide.h"

namespace serverside {

namespace {

// What one row adds to its meeting's counts: never NULL, whatever the flags hold.
const char kAttending[] = "coalesce(%1.ISCH=1,0)";
const char kCheckedIn[] = "coalesce(%1.ISCH=1 AND %1.IsQd=1,0)";

// Not an upsert: SQLite 3.40 rewrites an upsert's "excluded" into the table's name when a
// table the trigger names is renamed. Nor INSERT OR IGNORE: the conflict clause of the statement
// that fires a trigger overrides those inside it, and under INSERT OR REPLACE INTO CHRY the
// meeting's counts would be replaced by a fresh row. These statements meet no conflict at all.
QString add(const char* row) {
    const QString r = QLatin1String(row);
    return QStringLiteral(
               "INSERT INTO MeetingCounts (MeetingId) SELECT %1.MeetingId "
               "WHERE %1.MeetingId IS NOT NULL AND NOT EXISTS (SELECT 1 FROM MeetingCounts "
               "WHERE MeetingId = %1.MeetingId);\n"
               "  UPDATE MeetingCounts SET Attending = Attending + %2, CheckedIn = "
               "CheckedIn + %3\n    WHERE MeetingId = %1.MeetingId;\n")
        .arg(r, QString::fromLatin1(kAttending).arg(r), QString::fromLatin1(kCheckedIn).arg(r));
}

QString subtract(const char* row) {
    const QString r = QLatin1String(row);
    return QStringLiteral(
               "UPDATE MeetingCounts SET Attending = Attending - %2, CheckedIn = "
               "CheckedIn - %3\n    WHERE MeetingId = %1.MeetingId;\n")
        .arg(r, QString::fromLatin1(kAttending).arg(r), QString::fromLatin1(kCheckedIn).arg(r));
}

}  // namespace

QStringList MeetingCountsSchemaSql() {
    return {
        QStringLiteral("DROP TRIGGER IF EXISTS MeetingCounts_Insert"),
        QStringLiteral("DROP TRIGGER IF EXISTS MeetingCounts_Update"),
        QStringLiteral("DROP TRIGGER IF EXISTS MeetingCounts_Delete"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS MeetingCounts (\n"
                       "  MeetingId INTEGER PRIMARY KEY,\n"
                       "  Attending INTEGER NOT NULL DEFAULT 0,\n"
                       "  CheckedIn INTEGER NOT NULL DEFAULT 0\n"
                       ")"),
        QStringLiteral("DELETE FROM MeetingCounts"),
        QStringLiteral("INSERT INTO MeetingCounts (MeetingId, Attending, CheckedIn)\n"
                       "  SELECT MeetingId, count(*), count(CASE WHEN IsQd=1 THEN 1 END)\n"
                       "  FROM CHRY WHERE IsCH=1 AND MeetingId IS NOT NULL GROUP BY MeetingId"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS MeetingCounts_Insert AFTER INSERT ON CHRY "
                       "BEGIN\n  %1END")
            .arg(add("new")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS MeetingCounts_Update\n"
                       "AFTER UPDATE OF MeetingId, ISCH, IsQd ON CHRY\n"
                       "WHEN old.MeetingId IS NOT new.MeetingId OR old.ISCH IS NOT new.ISCH OR "
                       "old.IsQd IS NOT new.IsQd BEGIN\n  %1  %2END")
            .arg(subtract("old"), add("new")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS MeetingCounts_Delete AFTER DELETE ON CHRY "
                       "BEGIN\n  %1END")
            .arg(subtract("old")),
    };
}

}  // namespace serverside

namespace serverside {

void KeepMeetingCounts(qbserver::ServerSide& side) {
    side.AddOwnTable(QStringLiteral("MeetingCounts"));
    for (const char* trigger :
         {"MeetingCounts_Insert", "MeetingCounts_Update", "MeetingCounts_Delete"})
        side.AddOwnTrigger(QLatin1String(trigger));
}

}  // namespace serverside
