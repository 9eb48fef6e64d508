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

}  // namespace bench
