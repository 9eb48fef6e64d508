#pragma once
// What the desk reads of the server's change log of the check-in lists (table ChryLog): the
// newest entry before a whole read, and after it the entries since, to read again only the rows
// that changed. An entry names a CHRY row and its meeting, or (MeetingId NULL) asks every desk
// to read everything again.
#include <QList>
#include <QSet>
#include <QString>

class TClientDataSet;

namespace Checkin {

// Reads the number of the newest entry, as field "Seq" (NULL when the log is empty).
QString ChangeLogTopSql();

// Reads the entry `seen`, every later entry of the meeting or for every meeting, and the newest
// entry, in order: what a TChangeReader needs. With `most` > 0, only the first `most` entries
// after `seen` (and `seen` itself).
QString ChangeLogSinceSql(qint64 seen, int meetingId, int most = 0);
// The same with the entry as text: a number, or a parameter of a prepared statement.
QString ChangeLogSinceSql(const QString& seen, int meetingId, int most = 0);

// The changed CHRY rows of a meeting since an entry of the log, read from the log a piece at a
// time: a desk far behind never reads the whole log at once, and stops reading as soon as it
// knows that too many rows changed.
class TChangeReader {
public:
    // maxRows: more changed rows than this, and a whole read is cheaper.
    TChangeReader(qint64 seen, int meetingId, int maxRows);

    // The read of the next piece of at most `piece` entries.
    QString NextSql(int piece) const;
    // Takes in the answer to NextSql(piece); true when more entries may follow.
    bool Add(TClientDataSet& answer, int piece);

    // The log cannot tell: entry `seen` is gone (pruned, or another database), an entry asks
    // for a whole read, or more than maxRows rows changed.
    bool ReadAll() const { return readAll_; }
    qint64 Newest() const { return newest_; }                  // the entry to remember
    const QList<qint64>& ChryIds() const { return chryIds_; }  // each once

private:
    int meetingId_;
    int maxRows_;
    bool readAll_ = false;
    qint64 newest_;
    QList<qint64> chryIds_;
    QSet<qint64> known_;
};

// The list filter that restricts a list read to those rows. The server looks each one up by
// key (its index of a meeting's attending rows ends in the key), however large the meeting.
QString OnlyRowsFilter(const QList<qint64>& chryIds);

}  // namespace Checkin
