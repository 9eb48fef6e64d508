#include "SqlFile.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <cstdio>

#include "ServerDatabase.h"
#include "ServerSettings.h"
#include "ServerSide.h"

namespace qbserver {
namespace {

// An SQL file is written by hand; anything near this size is not one.
constexpr qint64 kMaxSqlFileBytes = 64ll << 20;

void fail(const QString& text) {
    std::fprintf(stderr, "qbnode: %s\n", text.toUtf8().constData());
}

// SQLite's own reader, on a connection of its own that holds no table: a text without a
// statement prepares to nothing, any statement fails or prepares to something.
class StatementReader {
public:
    StatementReader() { sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr); }
    ~StatementReader() { sqlite3_close(db_); }
    StatementReader(const StatementReader&) = delete;
    StatementReader& operator=(const StatementReader&) = delete;

    bool OnlyBlanksAndComments(const QByteArray& text) const {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr);
        const bool empty = rc == SQLITE_OK && !st;
        sqlite3_finalize(st);
        return empty;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

std::vector<SqlFileStatement> SplitSqlFile(const QByteArray& text) {
    std::vector<SqlFileStatement> out;
    const StatementReader reader;
    qsizetype start = 0;
    int line = 1, startLine = 1;
    auto add = [&](qsizetype end) {
        const QByteArray piece = text.mid(start, end - start);
        if (!piece.trimmed().isEmpty() && !reader.OnlyBlanksAndComments(piece))
            out.push_back({QString::fromUtf8(piece).trimmed(), startLine});
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            ++line;
        if (text[i] != ';')
            continue;
        // sqlite3_complete tells whether this semicolon ends a statement rather than sitting in
        // a string, a comment or a trigger's body.
        const QByteArray upTo = text.mid(start, i + 1 - start);
        if (!sqlite3_complete(upTo.constData()))
            continue;
        add(i + 1);
        start = i + 1;
        // The next statement starts on the first line that holds more than blanks.
        startLine = line;
        for (qsizetype j = start; j < text.size() && QChar::isSpace(uchar(text[j])); ++j)
            if (text[j] == '\n')
                ++startLine;
    }
    add(text.size());
    return out;
}

int RunSqlFile(const QString& file, const QString& dir, const ServerSide& side) {
    const QString settingsFile =
        QDir(dir.isEmpty() ? QStringLiteral(".") : dir).filePath(QStringLiteral("qbnode.json"));
    ServerSettings settings;
    QString error;
    if (!settings.Load(settingsFile, &error)) {
        fail(error);
        return 1;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1: %2").arg(file, in.errorString()));
        return 1;
    }
    if (in.size() > kMaxSqlFileBytes) {
        fail(QStringLiteral("%1 is larger than %2 bytes").arg(file).arg(kMaxSqlFileBytes));
        return 1;
    }
    const QByteArray text = in.readAll();
    if (text.contains('\0')) {
        fail(QStringLiteral("%1 holds a NUL byte; it is no SQL text").arg(file));
        return 1;
    }
    const std::vector<SqlFileStatement> statements = SplitSqlFile(text);
    if (statements.empty()) {
        fail(QStringLiteral("%1 holds no statement").arg(file));
        return 1;
    }

    ServerDatabase db;
    if (!db.Open(settings.Resolve(settings.databaseFile), &error, settings.maxResultBytes) ||
        !side.EnsureSchema(db, &error)) {
        fail(error);
        return 1;
    }
    if (!db.Begin(&error)) {
        fail(error);
        return 1;
    }
    qint64 changed = 0;
    for (size_t i = 0; i < statements.size(); ++i) {
        const SqlFileStatement& s = statements[i];
        qint64 rows = 0;
        if (!db.Execute(s.text, &rows, &error)) {
            QString ignored;
            db.Rollback(&ignored);
            fail(QStringLiteral("statement %1 (line %2) failed: %3\n  %4\nnothing was written")
                     .arg(i + 1)
                     .arg(s.line)
                     .arg(error, s.text));
            return 1;
        }
        changed += rows;
    }
    if (!db.Commit(&error)) {
        QString ignored;
        db.Rollback(&ignored);
        fail(QStringLiteral("%1\nnothing was written").arg(error));
        return 1;
    }
    std::printf("qbnode: %zu statements ran, %lld rows changed\n", statements.size(),
                static_cast<long long>(changed));
    return 0;
}

}  // namespace qbserver
