#pragma once
// The benchmark's child processes: each runs in a fresh process started by the orchestrator.
#include <QStringList>

namespace bench {

// The desk's statements on SQLite's C API; prints one line per check-in: the total and each
// statement's milliseconds.
int RunFloor(const QStringList& args);

// One check-in desk; prints "ready", waits for a line on stdin, then one line per check-in:
// Enter until painted, Enter until "签到成功！", database, list refill, repaint (milliseconds);
// last "rss" and the resident KiB after the first and after the last check-in.
int RunDesk(const QStringList& args);

// One desk that another desk's check-ins left behind: the other desk checks in N attendees
// spread over the meeting, then this desk checks one in (Enter until drawn) and reads its list
// whole. Prints per repeat: "catchup", the check-in's and the whole read's milliseconds,
// whether both lists show the same, and whether the check-in merged the changes.
int RunCatchup(const QStringList& args);

// One desk while another checks in attendees spread over the meeting, a round at a time, this
// desk checking one in after each round. Prints "churn", the resident KiB after this desk's
// first check-in and after its last, the p50 and maximum of its check-ins in milliseconds, its
// whole reads and the check-ins elsewhere.
int RunChurn(const QStringList& args);

}  // namespace bench
