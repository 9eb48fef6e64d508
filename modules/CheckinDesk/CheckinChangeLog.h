#pragma once
// What the desk reads of the server's change log of the check-in lists (table ChryLog): the
// newest entry before a whole read, and after it the entries since, to read again only the rows
// that changed. An entry names a CHRY row and its meeting, or (MeetingId NULL) asks every desk
// to read everything again.
#include <QList>
#include <QString>

class TClientDataSet;

namespace Checkin {

// Reads the number of the newest entry, as field "Seq" (NULL when the log is empty).
QString ChangeLogTopSql();

// Reads the entry `seen`, every later entry of the meeting or for every meeting, and the newest
// entry, in order: what ReadChanges needs.
QString ChangeLogSinceSql(qint64 seen, int meetingId);
// The same with the entry as text: a number, or a parameter of a prepared statement.
QString ChangeLogSinceSql(const QString& seen, int meetingId);

struct TChanges {
    bool readAll = true;    // the log cannot tell: read the whole list again
    qint64 newest = 0;      // the entry to remember
    QList<qint64> chryIds;  // the changed CHRY rows of the meeting, each once
};

// The changes of the meeting since entry `seen` in an answer of ChangeLogSinceSql. The log
// cannot tell when entry `seen` is gone (pruned, or another database), when it asks for a whole
// read, or when more than maxRows rows changed (a whole read is cheaper then).
TChanges ReadChanges(TClientDataSet& answer, qint64 seen, int meetingId, int maxRows);

// The list filter that restricts a list read to those rows.
QString OnlyRowsFilter(const QList<qint64>& chryIds);

}  // namespace Checkin
