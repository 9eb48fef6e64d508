#pragma once
// Attendee numbers stored with blanks around them. The door trims what it reads (blanks and
// control characters, everything up to U+0020, at both ends) and finds the CHRY row by that
// number; the server's NOCASE ignores trailing blanks but not leading ones or control
// characters, so " S1" or "S1\t" could never be checked in. The attendee editor now stores the
// number trimmed; these steps trim the numbers stored before (step 8 the ASCII blanks, step 10
// also the Unicode blanks, such as the full-width U+3000, that the editor and the door trim
// since).
//
// An attendee's number is trimmed in Employee, together with its CHRY rows (those whose number
// names it), only where no clash follows: no other attendee's number, trimmed, equals it, and
// none of its CHRY rows would then equal another row of the same meeting (compared as the
// server's NOCASE compares). On a clash the attendee and its CHRY rows are left as they are and
// one log line names the rows. A number of blanks only, and CHRY rows whose number names no
// attendee, are left as they are.
#include <QString>

namespace qbserver {
class ServerDatabase;
}

namespace serverside {

// Step 8: the ASCII blanks and control characters.
bool TrimAttendeeNumbers(qbserver::ServerDatabase& db, QString* error);
// Step 10: the same with every character the editor and the door trim now (AttendeeNumber.h),
// the full-width blank U+3000 among them, under the same clash rule.
bool TrimAttendeeNumberBlanks(qbserver::ServerDatabase& db, QString* error);

// Step 9: the CHRY rows whose number names no attendee are removed. Deleting an attendee left
// them behind until the delete took them along; the door and the counts still found them, and a
// new attendee of that number took them over, check-in and all. One log line says how many.
bool RemoveLeftoverMeetingRows(qbserver::ServerDatabase& db, QString* error);

}  // namespace serverside
