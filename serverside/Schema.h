#pragma once
#include <QString>

namespace qbserver {
class ServerSide;
}

namespace serverside {

// The default of every CreateTime: the local time the row is added.
inline constexpr char kLocalNow[] = "(strftime('%Y-%m-%d %H:%M:%f','now','localtime'))";

// The schema as numbered steps (user_version): 1 creates the tables and the settings row, 2 adds
// the index of the check-in counts, 3 declares every key AUTOINCREMENT (rebuilding the tables
// with their rows, keys, custom columns and indexes), so that a deleted row's key is never
// handed out again, 4 adds the door's index on (MeetingId, CardId, ISCH, IsQd), 5 the change
// log of the check-in lists (ChangeLog.h), 6 every meeting's check-in counts (MeetingCounts.h),
// 7 recounts them with the triggers made anew, and 8 trims the blanks around stored attendee
// numbers where no clash follows (AttendeeNumbers.h).
//
// Text columns are COLLATE NOCASE (SQL Server's case-insensitive comparison, see SqlDialect.h);
// keys are INTEGER PRIMARY KEY AUTOINCREMENT; CreateTime defaults to the local time the row is
// added and CHRY.IsQd to 0. EmpNo, EmpName and Number, which the photo check-in reads, are
// generated columns: EmpNo mirrors CardId (in Employee and CHRY), EmpName mirrors Name and Number
// is the attendee's key, a number to show after check-in. SmsOutbox belongs to "SendSysSms".
void AddSchemaSteps(qbserver::ServerSide& side);

}  // namespace serverside
