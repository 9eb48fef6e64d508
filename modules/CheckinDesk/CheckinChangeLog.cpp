#include "CheckinChangeLog.h"

#include <QSet>

#include "TClientDataSet.h"

namespace Checkin {

QString ChangeLogTopSql() {
    return QStringLiteral("select max(Seq) as Seq from ChryLog");
}

QString ChangeLogSinceSql(qint64 seen, int meetingId) {
    return ChangeLogSinceSql(QString::number(seen), meetingId);
}

QString ChangeLogSinceSql(const QString& seen, int meetingId) {
    return QStringLiteral("select Seq,ChryId,MeetingId from ChryLog where Seq>=") + seen +
           QStringLiteral(" and (Seq=") + seen + QStringLiteral(" or MeetingId=") +
           QString::number(meetingId) +
           QStringLiteral(
               " or MeetingId is null or Seq=(select max(Seq) from ChryLog))"
               " order by Seq");
}

TChanges ReadChanges(TClientDataSet& answer, qint64 seen, int meetingId, int maxRows) {
    TChanges out;
    const TField* seq = answer.FindField(QStringLiteral("Seq"));
    const TField* chry = answer.FindField(QStringLiteral("ChryId"));
    const TField* meeting = answer.FindField(QStringLiteral("MeetingId"));
    if (!seq || !chry || !meeting || answer.IsEmpty())
        return out;
    answer.First();
    if (seq->AsLargeInt() != seen)
        return out;  // the entry we saw is gone: the log no longer reaches back to our read
    QSet<qint64> changed;
    for (answer.Next(); !answer.Eof(); answer.Next()) {
        out.newest = seq->AsLargeInt();
        if (meeting->IsNull())
            return TChanges{};
        if (meeting->AsLargeInt() != meetingId)
            continue;  // the newest entry, of another meeting
        const qint64 id = chry->AsLargeInt();
        if (!changed.contains(id)) {
            changed.insert(id);
            out.chryIds.append(id);
            if (out.chryIds.size() > maxRows)
                return TChanges{};
        }
    }
    if (out.newest == 0)
        out.newest = seen;
    out.readAll = false;
    return out;
}

QString OnlyRowsFilter(const QList<qint64>& chryIds) {
    QStringList ids;
    ids.reserve(chryIds.size());
    for (qint64 id : chryIds) ids.append(QString::number(id));
    return QStringLiteral(" and CHRY.ID in (") + ids.join(QLatin1Char(',')) + QStringLiteral(") ");
}

}  // namespace Checkin
