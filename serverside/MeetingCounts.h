#pragma once
// The check-in counts of every meeting, kept by triggers on CHRY in MeetingCounts, so the desks
// read two numbers instead of walking a meeting's rows after every check-in. Attending counts
// the rows with ISCH=1, CheckedIn those of them with IsQd=1, exactly as the desks' counts
// "where MeetingId=… and IsCH=1" and "… and Isqd=1 and IsCH=1" would.
//
// A later schema step that makes CHRY anew loses the triggers: it must run
// MeetingCountsSchemaSql again after it (it refills the table from CHRY).
#include <QStringList>

namespace serverside {

QStringList MeetingCountsSchemaSql();

}  // namespace serverside
