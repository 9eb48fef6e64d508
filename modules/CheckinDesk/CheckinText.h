#pragma once
// The texts of the check-in desk that need no window: SQL statements and list captions.
// Shared by Swipe and Attendance.
#include <QString>

class TField;

namespace Checkin {

// The four display styles of the list, in the order of the style radio group.
enum class ViewStyle { Report = 0, List = 1, LargeIcon = 2, SmallIcon = 3 };

// The meetings whose end lies after the database server's clock, newest first.
QString MeetingListSql();

// Both counts of a meeting in one read: "Total", its attendees that take part, and
// "CheckedIn", those of them checked in.
QString CountsSql(int meetingId);

// The list filter of the "显示内容" group: 0 all, 1 checked in, 2 not checked in.
QString ListFilter(int showIndex);

// The tests and updates of one attendee number in one meeting. The number enters each
// statement only as a string literal with its quotes doubled (QuotedStr).
QString MembershipSql(const QString& number, int meetingId);  // any ISCH; reads ID and ISCH
QString RepeatSql(const QString& number, int meetingId);      // checked in and attending
QString SignSql(const QString& number, int meetingId);        // server clock, whole seconds
QString UndoSql(const QString& number, int meetingId);        // any ISCH

// The caption of one list row in a style (time: the formatted check-in time or empty).
QString ItemCaption(ViewStyle style, const QString& number, const QString& name,
                    const QString& time);

// The attendee number inside a caption shown in a style: the whole caption in the report
// style, else the part before the first "(" without the blanks that pad it. The caption is
// trimmed first.
QString NumberFromCaption(ViewStyle style, const QString& caption);

// The check-in time of the current row as the list shows it: "yyyy-MM-dd HH:mm:ss", or empty
// when the field is NULL or blank.
QString TimeText(const TField* field);

}  // namespace Checkin
