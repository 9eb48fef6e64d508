#pragma once
#include "SqlLike.h"

struct sqlite3;

namespace qbsql {

// SQLite's text functions whose cost is one text's length times another's, or whose overlong
// result SQLite answers with NULL, replaced by ones that answer as SQLite's own do for every
// input and otherwise:
//   instr(x, y), replace(x, y, z)   search with memmem, so they take time linear in their texts,
//                                   and ask stop every megabyte
//   trim/ltrim/rtrim(x, set)        ask stop every few thousand comparisons
//   printf(...), format(...)        SQLite's own, run on a private in-memory connection; a result
//                                   longer than the length limit fails with "string or blob too
//                                   big" instead of being NULL, and one whose %c repetitions alone
//                                   reach the limit fails so before it is made (SQLite's printf
//                                   repeats a character once per unit of precision, past the
//                                   limit too)
// Each reads its arguments where SQLite holds them and builds its result in SQLite's memory, so
// that the request's memory limit counts it.
// glob is replaced in SqlLike.h. stop may be null: never stop.
bool RegisterBoundedText(sqlite3* db, const MatchStop* stop);

}  // namespace qbsql
