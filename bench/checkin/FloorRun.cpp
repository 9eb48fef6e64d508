// The true floor of the desk's statements: SQLite's C API in a fresh process, each statement
// rewritten into SQLite's dialect and prepared once (the attendee number, the change log entry
// and the changed rows bound as parameters), every column of every row read as SQLite hands it
// out. Nothing of ours runs in between.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <cstdio>

#include "BenchCommon.h"
#include "BenchModes.h"
#include "SqlDialect.h"

namespace bench {
namespace {

const char kPlaceholder[] = "FLOORCARD";
// The desk's last change log entry, the attendee's CHRY row and the one the desk saw change
// before (the previous card's, put back by the bench).
const char kSeen[] = "FLOORSEEN";
const char kRow[] = "FLOORROW";
const char kPrevious[] = "FLOORPREVIOUS";

struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

bool prepare(sqlite3* db, const QString& deskText, Statement* out) {
    QString text = qbsql::Rewrite(deskText);
    text.replace(QLatin1Char('\'') + QLatin1String(kPlaceholder) + QLatin1Char('\''),
                 QStringLiteral("?1"));
    text.replace(QLatin1String(kSeen), QStringLiteral("?2"))
        .replace(QLatin1String(kRow), QStringLiteral("?3"))
        .replace(QLatin1String(kPrevious), QStringLiteral("?4"));
    const QByteArray utf8 = text.toUtf8();
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &out->st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
        return false;
    }
    return true;
}

struct Bound {
    QByteArray card;
    qint64 seen = 0, row = 0, previous = 0;
};

void bind(sqlite3_stmt* st, const char* name, qint64 value) {
    if (const int at = sqlite3_bind_parameter_index(st, name); at > 0)
        sqlite3_bind_int64(st, at, value);
}

// Steps to the end, touching every value; false on an error. First and last: the first column
// of the first and of the last row.
bool run(sqlite3_stmt* st, const Bound& b, quint64* sink, qint64* first = nullptr,
         qint64* last = nullptr) {
    sqlite3_reset(st);
    if (const int at = sqlite3_bind_parameter_index(st, "?1"); at > 0)
        sqlite3_bind_text(st, at, b.card.constData(), int(b.card.size()), SQLITE_STATIC);
    bind(st, "?2", b.seen);
    bind(st, "?3", b.row);
    bind(st, "?4", b.previous);
    int rc;
    bool any = false;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (first && !any)
            *first = sqlite3_column_int64(st, 0);
        if (last)
            *last = sqlite3_column_int64(st, 0);
        any = true;
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    *sink += quint64(sqlite3_column_int64(st, c));
                    break;
                case SQLITE_FLOAT:
                    *sink += quint64(sqlite3_column_double(st, c));
                    break;
                case SQLITE_TEXT:
                    *sink +=
                        quint64(sqlite3_column_bytes(st, c)) + quint64(*sqlite3_column_text(st, c));
                    break;
                case SQLITE_BLOB:
                    *sink += quint64(sqlite3_column_bytes(st, c));
                    break;
                default:
                    break;
            }
        }
    }
    return rc == SQLITE_DONE;
}

}  // namespace

int RunFloor(const QStringList& args) {
    // dbfile meeting samples cards
    if (args.size() < 4)
        return 2;
    const QByteArray file = args[0].toUtf8();
    const int meeting = args[1].toInt();
    const int samples = args[2].toInt();
    const QStringList cards = args[3].split(u',');
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 10000);
    // As qbnode writes: a commit reaches the log file, not the disk.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    qbsql::RegisterDialect(db, nullptr);
    const QStringList texts =
        DeskStatements(QString::fromLatin1(kPlaceholder), meeting, QString::fromLatin1(kSeen),
                       QStringLiteral("%1,%2").arg(QLatin1String(kRow), QLatin1String(kPrevious)));
    std::vector<Statement> statements(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (!prepare(db, texts[i], &statements[size_t(i)]))
            return 1;
    Statement undo;
    if (!prepare(db, UndoStatement(QString::fromLatin1(kPlaceholder), meeting), &undo))
        return 1;

    Statement top;
    if (!prepare(db, ChangeLogTopStatement(), &top))
        return 1;

    quint64 sink = 0;
    Bound b;
    if (!run(top.st, b, &sink, &b.seen))
        return 1;
    for (int k = 0; k < samples; ++k) {
        b.card = cards[k % cards.size()].toUtf8();
        std::vector<double> ms;
        double total = 0;
        for (size_t i = 0; i < statements.size(); ++i) {
            // The membership read answers the row; the change log the entry to remember.
            qint64* first = i == kMembershipStatement ? &b.row : nullptr;
            qint64* last = i == kChangesStatement ? &b.seen : nullptr;
            QElapsedTimer t;
            t.start();
            if (!run(statements[i].st, b, &sink, first, last)) {
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
                return 1;
            }
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            total += ms.back();
        }
        std::printf("%.4f", total);
        for (double v : ms) std::printf(" %.4f", v);
        std::printf("\n");
        if (!run(undo.st, b, &sink))
            return 1;
        b.previous = b.row;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "floor sink %llu\n", static_cast<unsigned long long>(sink));
    statements.clear();
    sqlite3_close(db);
    return 0;
}

}  // namespace bench
