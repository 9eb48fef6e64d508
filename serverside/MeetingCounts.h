#pragma once
// The check-in counts of every meeting, kept by triggers on CHRY in MeetingCounts, so the desks
// read two numbers instead of walking a meeting's rows after every check-in. Attending counts
// the rows with ISCH=1, CheckedIn those of them with IsQd=1, exactly as the desks' counts
// "where MeetingId=… and IsCH=1" and "… and Isqd=1 and IsCH=1" would.
//
// A row that a REPLACE deletes is taken off by the delete trigger, which SQLite fires for it only
// with recursive triggers on: every server connection turns them on.
//
// MeetingCountsSchemaSql makes the triggers anew and refills the table from CHRY. A later
// schema step that makes CHRY anew loses the triggers: it must run it again after it.
#include <QStringList>

namespace qbserver {
class ServerSide;
}

namespace serverside {

QStringList MeetingCountsSchemaSql();

// MeetingCounts and its triggers are the server's: a client reads the counts and writes none.
void KeepMeetingCounts(qbserver::ServerSide& side);

}  // namespace serverside
