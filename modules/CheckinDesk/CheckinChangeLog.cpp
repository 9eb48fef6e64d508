/*
 * Builds the SQL that reads the change log, and the filter that rereads only named rows. A
 * TChangeReader reads the log a piece at a time: NextSql asks for entries from its newest one on,
 * and Add takes the answer. Add checks that the first row is still that entry, collects each of
 * the meeting's CHRY ids once, and moves newest_ forward, so the next NextSql carries on where the
 * last piece stopped.
 */
#include "CheckinChangeLog.h"

#include "TClientDataSet.h"

namespace Checkin {

QString ChangeLogTopSql() {
    return QStringLiteral("select max(Seq) as Seq from ChryLog");
}

QString ChangeLogSinceSql(qint64 seen, int meetingId, int most) {
    return ChangeLogSinceSql(QString::number(seen), meetingId, most);
}

QString ChangeLogSinceSql(const QString& seen, int meetingId, int most) {
    // The entry seen comes first, so `most` later entries are one row more.
    const QString top = most > 0 ? QStringLiteral("top %1 ").arg(most + 1) : QString();
    // With seen 40, meeting 7 and most 3 this reads "select top 4 Seq,ChryId,MeetingId from
    // ChryLog where Seq>=40 and (Seq=40 or MeetingId=7 or …) order by Seq".
    return QStringLiteral("select ") + top +
           QStringLiteral("Seq,ChryId,MeetingId from ChryLog where Seq>=") + seen +
           QStringLiteral(" and (Seq=") + seen + QStringLiteral(" or MeetingId=") +
           QString::number(meetingId) +
           QStringLiteral(
               " or MeetingId is null or Seq=(select max(Seq) from ChryLog))"
               " order by Seq");
}

TChangeReader::TChangeReader(qint64 seen, int meetingId, int maxRows)
    : meetingId_(meetingId), maxRows_(maxRows), newest_(seen) {}

QString TChangeReader::NextSql(int piece) const {
    return ChangeLogSinceSql(newest_, meetingId_, piece);
}

bool TChangeReader::Add(TClientDataSet& answer, int piece) {
    if (readAll_)
        return false;
    // Set before any check, so every early return below leaves the reader asking for a whole read;
    // only a full pass clears it again.
    readAll_ = true;
    const TField* seq = answer.FindField(QStringLiteral("Seq"));
    const TField* chry = answer.FindField(QStringLiteral("ChryId"));
    const TField* meeting = answer.FindField(QStringLiteral("MeetingId"));
    if (!seq || !chry || !meeting || answer.IsEmpty())
        return false;
    answer.First();
    if (seq->AsLargeInt() != newest_)
        return false;  // the entry we saw is gone: the log no longer reaches back to our read
    for (answer.Next(); !answer.Eof(); answer.Next()) {
        // Advances past skipped entries too, so the next piece starts after them.
        newest_ = seq->AsLargeInt();
        if (meeting->IsNull())
            return false;
        if (meeting->AsLargeInt() != meetingId_)
            continue;  // the newest entry, of another meeting
        const qint64 id = chry->AsLargeInt();
        if (!known_.contains(id)) {
            // Only a new id counts toward the limit; a row changed twice is kept once.
            if (chryIds_.size() >= maxRows_)
                return false;
            known_.insert(id);
            chryIds_.append(id);
        }
    }
    readAll_ = false;
    // A full piece means more may follow: piece 50 asks for top 51, and 51 rows are the seen entry
    // plus 50 more.
    return piece > 0 && answer.RecordCount() > piece;
}

QString OnlyRowsFilter(const QList<qint64>& chryIds) {
    QStringList ids;
    ids.reserve(chryIds.size());
    for (qint64 id : chryIds) ids.append(QString::number(id));
    return QStringLiteral(" and CHRY.ID in (") + ids.join(QLatin1Char(',')) + QStringLiteral(") ");
}

}  // namespace Checkin
