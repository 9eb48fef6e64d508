#include "SqlFile.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "RequestBudget.h"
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
// statement prepares to nothing, any statement fails or prepares to something, and one that
// begins or ends a transaction prepares, as it names no table.
class StatementReader {
public:
    StatementReader() {
        sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_set_authorizer(db_, note, this);
    }
    ~StatementReader() { sqlite3_close(db_); }
    StatementReader(const StatementReader&) = delete;
    StatementReader& operator=(const StatementReader&) = delete;

    enum Kind { Empty, Transaction, Other };
    Kind Read(const QByteArray& text) {
        sqlite3_stmt* st = nullptr;
        transaction_ = false;
        const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr);
        const Kind kind = rc == SQLITE_OK && !st ? Empty : transaction_ ? Transaction : Other;
        sqlite3_finalize(st);
        return kind;
    }

private:
    static int note(void* self, int action, const char*, const char*, const char*, const char*) {
        if (action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT)
            static_cast<StatementReader*>(self)->transaction_ = true;
        return SQLITE_OK;
    }
    sqlite3* db_ = nullptr;
    bool transaction_ = false;
};

// What SQLite's sqlite3_complete tells of a text that ends with a semicolon, read in one pass:
// the tokens that matter are the semicolon, blanks and comments, and the words that begin and
// end a trigger's body (CREATE [TEMP] TRIGGER ... ; END). Quoted texts and names are one token.
class StatementEnds {
public:
    enum Token { Semi, Blank, Other, Explain, Create, Temp, Trigger, End };

    // Reads the token at text[i]; answers the index after it, and whether a statement ended
    // with it. A quote or comment left open runs to the end of the text.
    qsizetype Next(const QByteArray& text, qsizetype i, bool* ended) {
        const qsizetype n = text.size();
        const char c = text[i];
        Token t = Other;
        qsizetype next = i + 1;
        auto until = [&](qsizetype from, char close) {
            const qsizetype at = text.indexOf(close, from);
            return at < 0 ? n : at + 1;
        };
        if (c == ';') {
            t = Semi;
        } else if (c == ' ' || c == '\r' || c == '\t' || c == '\n' || c == '\f') {
            t = Blank;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const qsizetype at = text.indexOf("*/", i + 2);
            next = at < 0 ? n : at + 2;
            t = Blank;
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            const qsizetype at = text.indexOf('\n', i + 2);
            next = at < 0 ? n : at;
            t = Blank;
        } else if (c == '[') {
            next = until(i + 1, ']');
        } else if (c == '`' || c == '"' || c == '\'') {
            next = until(i + 1, c);
        } else if (isWordChar(c)) {
            while (next < n && isWordChar(text[next])) ++next;
            t = word(text.constData() + i, next - i);
        }
        state_ = kMoves[state_][t];
        *ended = t == Semi && state_ == 1;
        return next;
    }

private:
    static bool isWordChar(char c) {
        const auto u = uchar(c);
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
               u == '_' || u == '$' || u >= 0x80;
    }
    static Token word(const char* w, qsizetype size) {
        auto is = [&](const char* k) {
            return qsizetype(qstrlen(k)) == size && qstrnicmp(w, k, uint(size)) == 0;
        };
        if (is("create"))
            return Create;
        if (is("temp") || is("temporary"))
            return Temp;
        if (is("trigger"))
            return Trigger;
        if (is("end"))
            return End;
        if (is("explain"))
            return Explain;
        return Other;
    }
    // States: 0 nothing read, 1 a statement ended, 2 in a statement, 3 after EXPLAIN, 4 after
    // CREATE, 5 in a trigger, 6 after a semicolon in a trigger, 7 after its END.
    static constexpr int kMoves[8][8] = {{1, 0, 2, 3, 4, 2, 2, 2}, {1, 1, 2, 3, 4, 2, 2, 2},
                                         {1, 2, 2, 2, 2, 2, 2, 2}, {1, 3, 3, 2, 4, 2, 2, 2},
                                         {1, 4, 2, 2, 2, 4, 5, 2}, {6, 5, 5, 5, 5, 5, 5, 5},
                                         {6, 6, 5, 5, 5, 5, 5, 7}, {1, 7, 5, 5, 5, 5, 5, 5}};
    int state_ = 0;
};

}  // namespace

std::vector<SqlFileStatement> SplitSqlFile(const QByteArray& text) {
    std::vector<SqlFileStatement> out;
    StatementReader reader;
    StatementEnds ends;
    qsizetype start = 0, counted = 0;
    int countedLine = 1, startLine = 1;
    // The line of a position, counting forward only: the whole file is counted once.
    auto lineAt = [&](qsizetype pos) {
        for (; counted < pos; ++counted)
            if (text[counted] == '\n')
                ++countedLine;
        return countedLine;
    };
    auto add = [&](qsizetype end) {
        const QByteArray piece = text.mid(start, end - start);
        if (piece.trimmed().isEmpty())
            return;
        const StatementReader::Kind kind = reader.Read(piece);
        if (kind != StatementReader::Empty)
            out.push_back({QString::fromUtf8(piece).trimmed(), startLine,
                           kind == StatementReader::Transaction});
    };
    for (qsizetype i = 0; i < text.size();) {
        bool ended = false;
        i = ends.Next(text, i, &ended);
        if (!ended)
            continue;
        add(i);
        start = i;
        // The next statement starts on the first line that holds more than blanks.
        qsizetype j = start;
        while (j < text.size() && QChar::isSpace(uchar(text[j]))) ++j;
        startLine = lineAt(j);
    }
    add(text.size());
    return out;
}

RegisterLock::~RegisterLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

RegisterLock::Result RegisterLock::Take(const QString& databaseFile, Use use, bool wait,
                                        QString* error) {
    path_ = databaseFile + QStringLiteral(".lock");
    if (fd_ < 0)
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2")
                         .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        return Failed;
    }
    const int how = (use == Serve ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    int rc;
    while ((rc = ::flock(fd_, how)) != 0 && errno == EINTR) {
    }
    if (rc == 0)
        return Taken;
    if (errno == EWOULDBLOCK)
        return Busy;
    if (error)
        *error = QStringLiteral("cannot lock %1: %2")
                     .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
    return Failed;
}

int RunSqlFile(const QString& file, const QString& dir, const ServerSide& side) {
    // Before SQLite is first used (the splitter's connection included): SQLite's allocator is
    // chosen before it starts, and the statements' memory limit needs it.
    if (!RequestBudget::CountSqliteMemory()) {
        fail(
            QStringLiteral("cannot count SQLite's memory: SQLite was in use before it was set up"));
        return 1;
    }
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
    // The file is one transaction of the runner's: a statement that ended it would leave what
    // ran before it written whatever fails after it.
    for (size_t i = 0; i < statements.size(); ++i) {
        const SqlFileStatement& s = statements[i];
        if (!s.controlsTransaction)
            continue;
        fail(QStringLiteral("statement %1 (line %2) begins or ends a transaction; the file runs in "
                            "one transaction of its own and may hold no BEGIN, COMMIT, END, "
                            "ROLLBACK, SAVEPOINT or RELEASE\n  %3\nnothing was run")
                 .arg(i + 1)
                 .arg(s.line)
                 .arg(s.text));
        return 1;
    }

    const QString databaseFile = settings.Resolve(settings.databaseFile);
    RegisterLock lock;
    switch (lock.Take(databaseFile, RegisterLock::Write, false, &error)) {
        case RegisterLock::Taken:
            break;
        case RegisterLock::Busy:
            fail(QStringLiteral("a qbnode serves the register %1 (it holds %2); stop it first\n"
                                "nothing was run")
                     .arg(databaseFile, lock.Path()));
            return 1;
        case RegisterLock::Failed:
            fail(error);
            return 1;
    }
    ServerDatabase db;
    if (!db.Open(databaseFile, &error, settings.maxResultBytes) || !side.EnsureSchema(db, &error)) {
        fail(error);
        return 1;
    }
    // Every statement of the file is a client's: the server's own tables, its PRAGMA rules and
    // the limits of a request hold for it as for a session's.
    db.KeepOwn(&side.Own());
    if (!db.Begin(&error)) {
        fail(error);
        return 1;
    }
    qint64 changed = 0;
    for (size_t i = 0; i < statements.size(); ++i) {
        const SqlFileStatement& s = statements[i];
        qint64 rows = 0;
        db.Budget().Start(settings.maxResultBytes,
                          qint64(settings.statementTimeLimitSeconds) * 1000);
        const bool ran = db.Execute(s.text, &rows, &error);
        db.Budget().Stop();
        if (ran && !db.InTransaction()) {
            fail(QStringLiteral("statement %1 (line %2) ended the transaction\n  %3\nwhat ran up "
                                "to it is written")
                     .arg(i + 1)
                     .arg(s.line)
                     .arg(s.text));
            return 1;
        }
        if (!ran) {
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
