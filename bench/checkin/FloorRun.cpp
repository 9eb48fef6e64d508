// The true floor of the desk's statements: SQLite's C API in a fresh process, each statement
// rewritten into SQLite's dialect and prepared once (the attendee number bound as a parameter),
// every column of every row read as SQLite hands it out. Nothing of ours runs in between.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <cstdio>

#include "BenchCommon.h"
#include "BenchModes.h"
#include "SqlDialect.h"

namespace bench {
namespace {

const char kPlaceholder[] = "FLOORCARD";

struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

bool prepare(sqlite3* db, const QString& deskText, Statement* out) {
    QString text = qbsql::Rewrite(deskText);
    text.replace(QLatin1Char('\'') + QLatin1String(kPlaceholder) + QLatin1Char('\''),
                 QStringLiteral("?1"));
    const QByteArray utf8 = text.toUtf8();
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &out->st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// Steps to the end, touching every value; false on an error.
bool run(sqlite3_stmt* st, const QByteArray& card, quint64* sink) {
    sqlite3_reset(st);
    if (sqlite3_bind_parameter_count(st) > 0)
        sqlite3_bind_text(st, 1, card.constData(), int(card.size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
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
    qbsql::RegisterDialect(db, nullptr);
    const QStringList texts = DeskStatements(QString::fromLatin1(kPlaceholder), meeting);
    std::vector<Statement> statements(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (!prepare(db, texts[i], &statements[size_t(i)]))
            return 1;
    Statement undo;
    if (!prepare(db, UndoStatement(QString::fromLatin1(kPlaceholder), meeting), &undo))
        return 1;

    quint64 sink = 0;
    for (int k = 0; k < samples; ++k) {
        const QByteArray card = cards[k % cards.size()].toUtf8();
        std::vector<double> ms;
        double total = 0;
        for (Statement& s : statements) {
            QElapsedTimer t;
            t.start();
            if (!run(s.st, card, &sink)) {
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
                return 1;
            }
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            total += ms.back();
        }
        std::printf("%.4f", total);
        for (double v : ms) std::printf(" %.4f", v);
        std::printf("\n");
        if (!run(undo.st, card, &sink))
            return 1;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "floor sink %llu\n", static_cast<unsigned long long>(sink));
    statements.clear();
    sqlite3_close(db);
    return 0;
}

}  // namespace bench
