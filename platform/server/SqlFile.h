#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

namespace qbserver {

class ServerSide;

// One statement of an SQL file: its text (ending with its semicolon, if it has one) and the line
// of the file it starts on, counted from 1.
struct SqlFileStatement {
    QString text;
    int line = 1;
    bool controlsTransaction = false;  // BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT or RELEASE
};

// Splits an SQL file into its statements the way SQLite reads them: a semicolon inside a string,
// a quoted name, a comment or a trigger's body ends nothing. Blank text and comments between
// statements are dropped; text after the last semicolon is the last statement. Time linear in
// the text.
std::vector<SqlFileStatement> SplitSqlFile(const QByteArray& text);

// A lock on the file "<register>.lock" beside the register: a serving qbnode holds it shared for
// as long as it runs, qbnode --sql exclusively while it writes, so that --sql never writes a
// register that a server serves. The lock ends with the process that holds it.
class RegisterLock {
public:
    enum Use { Serve, Write };
    enum Result { Taken, Busy, Failed };
    RegisterLock() = default;
    ~RegisterLock();
    RegisterLock(const RegisterLock&) = delete;
    RegisterLock& operator=(const RegisterLock&) = delete;
    // Busy: another process holds it the other way (without wait only).
    Result Take(const QString& databaseFile, Use use, bool wait, QString* error);
    QString Path() const { return path_; }

private:
    int fd_ = -1;
    QString path_;
};

// qbnode --sql FILE [DIR]: runs the statements of FILE on the register of the server whose
// settings are DIR/qbnode.json (DIR defaults to the current folder), on a connection of the
// server's own kind (collation, functions, triggers) after the schema is brought up to date; each
// statement runs under a session's rules (PRAGMA, the server's own tables, the limits of a
// request). All statements run in one transaction: a file that begins or ends one is refused
// before anything runs, the first statement that fails is named on stderr and nothing is
// written. Refused while a qbnode serves the register (RegisterLock). Answers the exit status:
// 0 when every statement ran.
int RunSqlFile(const QString& file, const QString& dir, const ServerSide& side);

}  // namespace qbserver
