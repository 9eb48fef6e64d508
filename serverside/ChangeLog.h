#pragma once
// The change log of the check-in lists: every change to a row a desk's list is made of (CHRY,
// and through the joins Employee and Department) adds a numbered entry to ChryLog, kept by
// triggers, so a desk that remembers the last number it has seen reads only the rows changed
// since then. No existing table gains a column.
//
// An entry names the CHRY row and its meeting. An entry with neither (MeetingId NULL) means
// "read everything again": a category changed (it reaches every row of its attendees), the
// server started (the file may have been replaced while it was down), or the log began. The
// log keeps about the newest kChangeLogKept entries; a desk whose last entry is gone reads
// everything again.
//
// A later schema step that makes CHRY, Employee or Department anew (rename, create, copy, drop)
// loses their triggers, and those of the other tables that read CHRY: it must run
// ChangeLogSchemaSql again after it (every statement is IF NOT EXISTS).
#include <QString>
#include <QStringList>

namespace qbserver {
class ServerDatabase;
class ServerSide;
}  // namespace qbserver

namespace serverside {

inline constexpr int kChangeLogKept = 100000;

// The table, its first entry and the triggers.
QStringList ChangeLogSchemaSql();

// ChryLog and its triggers are the server's: a client reads the log and writes none of it.
void KeepChangeLog(qbserver::ServerSide& side);

// Adds a "read everything again" entry.
bool MarkChangeLogRestart(qbserver::ServerDatabase& db, QString* error);

}  // namespace serverside
