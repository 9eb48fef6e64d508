/*
 * Builds the SQL texts of the check-in desk, with the attendee number quoted by QuotedStr and the
 * meeting id written as a number. It also builds and parses list captions per view style and
 * renders a check-in time field as list text.
 */
#include "CheckinText.h"

#include <QDateTime>

#include "EntityTable.h"
#include "Gbk.h"
#include "TClientDataSet.h"

namespace Checkin {

// Style 120 gives "yyyy-mm-dd hh:mi:ss" text, whose text order is time order, so the string
// compare acts as a time compare.
QString MeetingListSql() {
    return QStringLiteral(
        "select ID,Title from Meeting where "
        "convert(varchar(100),getdate(),120)<convert(varchar(100),EndTime,120) "
        "order by Id desc");
}

QString CountsSql(int meetingId) {
    // The server keeps the counts as rows change; a meeting without rows has none yet.
    const QString m = QString::number(meetingId);
    // coalesce turns a missing counts row into 0 for each of the two counts.
    return QStringLiteral("select coalesce((select Attending from MeetingCounts where MeetingId=") +
           m +
           QStringLiteral(
               "),0) as Total,coalesce((select CheckedIn from MeetingCounts where "
               "MeetingId=") +
           m + QStringLiteral("),0) as CheckedIn");
}

// The blanks on both sides let the result be spliced into a where clause. Any other index filters
// nothing.
QString ListFilter(int showIndex) {
    switch (showIndex) {
        case 1:
            return QStringLiteral(" and isqd=1 ");
        case 2:
            return QStringLiteral(" and isqd=0 ");
        default:
            return QStringLiteral(" ");
    }
}

namespace {
QString ofNumber(const QString& number, int meetingId) {
    return QStringLiteral(" where CardId=") + QuotedStr(number) +
           QStringLiteral(" and MeetingId=") + QString::number(meetingId);
}
}  // namespace

QString MembershipSql(const QString& number, int meetingId) {
    return QStringLiteral("select ID,ISCH from CHRY") + ofNumber(number, meetingId);
}

QString RepeatSql(const QString& number, int meetingId) {
    return QStringLiteral("select ID from CHRY") + ofNumber(number, meetingId) +
           QStringLiteral(" and IsQd=1 and ISCH=1");
}

QString SignSql(const QString& number, int meetingId) {
    return QStringLiteral("update CHRY set IsQd=1,QdTime=convert(varchar(100),getdate(),120)") +
           ofNumber(number, meetingId) + QStringLiteral(" and ISCH=1");
}

QString UndoSql(const QString& number, int meetingId) {
    return QStringLiteral("update CHRY set IsQd=0,QdTime=NULL") + ofNumber(number, meetingId);
}

QString ItemCaption(ViewStyle style, const QString& number, const QString& name,
                    const QString& time) {
    const QString named = QLatin1Char('(') + name + QLatin1Char(')');
    switch (style) {
        case ViewStyle::Report:
            return number;
        case ViewStyle::List:
            // FillString is given widths of 12, 18 and 25. The width functions strip QChar(13)
            // before measuring.
            return FillString(number, 12, QChar(13)) + FillString(named, 18, QLatin1Char(' ')) +
                   FillString(time, 25, QLatin1Char(' '));
        case ViewStyle::LargeIcon:
            return number + named + QChar(13) + time;
        case ViewStyle::SmallIcon:
            return number + named + time;
    }
    return number;
}

QString NumberFromCaption(ViewStyle style, const QString& caption) {
    const QString s = TrimText(caption);
    if (style == ViewStyle::Report)
        return s;
    // Example: "1001(name)" gives "1001". A caption without a bracket is returned whole, trimmed.
    const qsizetype bracket = s.indexOf(QLatin1Char('('));
    // Only SQL Server ignores the blanks that pad the name in the list style; drop them here.
    return bracket < 0 ? s : TrimText(s.left(bracket));
}

QString TimeText(const TField* field) {
    if (!field || field->IsNull() || TrimText(field->AsString()).isEmpty())
        return {};
    const QDateTime value = field->AsDateTime();
    // NULL or blank gives empty, a readable date gives the list format, and other text gives
    // itself trimmed. keyOf splits ranks the same way.
    return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                           : TrimText(field->AsString());
}

}  // namespace Checkin
