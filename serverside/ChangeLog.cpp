/*
 * Builds the SQL that creates ChryLog and the triggers that fill it, and registers them with the
 * server as its own. An insert, update or delete of a CHRY row adds an entry naming that row and
 * its meeting. A change to an Employee adds one entry for each CHRY row carrying its CardId. A
 * change to any Department row adds the NULL "read everything" entry, and so do the schema step
 * itself and MarkChangeLogRestart at each start. ChryLog_Prune trims the oldest entries as the log
 * grows.
 */
#include "ChangeLog.h"

#include "ServerDatabase.h"
#include "ServerSide.h"

namespace serverside {

namespace {

// Both columns are NULL. This one statement serves as the log's first entry, as the body of the
// three Department triggers and as the start entry, so all three write the same kind of entry.
const char kEverything[] = "INSERT INTO ChryLog (ChryId, MeetingId) VALUES (NULL, NULL)";

}  // namespace

QStringList ChangeLogSchemaSql() {
    const QString everything = QString::fromLatin1(kEverything);
    // The table has to come first, because the everything entry and every trigger write to it. The
    // CHRY update trigger compares with IS NOT, so NULLs compare as values: moving row 9 from
    // meeting 3 to meeting 5 logs (9, 5) and then (9, 3), while an update that changes neither
    // logs only (9, 3). The prune trigger fires when a Seq is a multiple of 1024. At Seq 102400 it
    // deletes Seq 2400 and below, so with unbroken Seq the log holds between 100000 and 101023
    // entries.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS ChryLog (\n"
                       "  Seq INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  ChryId INTEGER,\n"
                       "  MeetingId INTEGER\n"
                       ")"),
        everything,
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS ChryLog_Chry_Insert AFTER INSERT ON CHRY BEGIN\n"
            "  INSERT INTO ChryLog (ChryId, MeetingId) VALUES (new.ID, new.MeetingId);\n"
            "END"),
        // A row moved to another meeting leaves the old meeting's list too.
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS ChryLog_Chry_Update AFTER UPDATE ON CHRY BEGIN\n"
            "  INSERT INTO ChryLog (ChryId, MeetingId) VALUES (new.ID, new.MeetingId);\n"
            "  INSERT INTO ChryLog (ChryId, MeetingId) SELECT old.ID, old.MeetingId\n"
            "    WHERE old.ID IS NOT new.ID OR old.MeetingId IS NOT new.MeetingId;\n"
            "END"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS ChryLog_Chry_Delete AFTER DELETE ON CHRY BEGIN\n"
            "  INSERT INTO ChryLog (ChryId, MeetingId) VALUES (old.ID, old.MeetingId);\n"
            "END"),
        // The lists join an attendee by number: every row of the number, old and new, changes.
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS ChryLog_Employee_Insert AFTER INSERT ON Employee BEGIN\n"
            "  INSERT INTO ChryLog (ChryId, MeetingId)\n"
            "    SELECT ID, MeetingId FROM CHRY WHERE CardId = new.CardId;\n"
            "END"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS ChryLog_Employee_Update AFTER UPDATE ON Employee BEGIN\n"
            "  INSERT INTO ChryLog (ChryId, MeetingId)\n"
            "    SELECT ID, MeetingId FROM CHRY\n"
            "    WHERE CardId = old.CardId OR CardId = new.CardId;\n"
            "END"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS ChryLog_Employee_Delete AFTER DELETE ON Employee BEGIN\n"
            "  INSERT INTO ChryLog (ChryId, MeetingId)\n"
            "    SELECT ID, MeetingId FROM CHRY WHERE CardId = old.CardId;\n"
            "END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS ChryLog_Department_Insert AFTER INSERT ON "
                       "Department BEGIN "
                       "%1; END")
            .arg(everything),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS ChryLog_Department_Update AFTER UPDATE ON "
                       "Department BEGIN "
                       "%1; END")
            .arg(everything),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS ChryLog_Department_Delete AFTER DELETE ON "
                       "Department BEGIN "
                       "%1; END")
            .arg(everything),
        // Pruned in steps, so an ordinary change pays for one insert only.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS ChryLog_Prune AFTER INSERT ON ChryLog\n"
                       "WHEN new.Seq % 1024 = 0 BEGIN\n"
                       "  DELETE FROM ChryLog WHERE Seq <= new.Seq - %1;\n"
                       "END")
            .arg(kChangeLogKept),
    };
}

// These names must match the ten triggers that ChangeLogSchemaSql creates.
void KeepChangeLog(qbserver::ServerSide& side) {
    side.AddOwnTable(QStringLiteral("ChryLog"));
    for (const char* trigger :
         {"ChryLog_Chry_Insert", "ChryLog_Chry_Update", "ChryLog_Chry_Delete",
          "ChryLog_Employee_Insert", "ChryLog_Employee_Update", "ChryLog_Employee_Delete",
          "ChryLog_Department_Insert", "ChryLog_Department_Update", "ChryLog_Department_Delete",
          "ChryLog_Prune"})
        side.AddOwnTrigger(QLatin1String(trigger));
}

// Returns whatever Execute returns and hands error on to it. After this entry, every desk's
// remembered number lies before a "read everything" entry.
bool MarkChangeLogRestart(qbserver::ServerDatabase& db, QString* error) {
    return db.Execute(QString::fromLatin1(kEverything), nullptr, error);
}

}  // namespace serverside
