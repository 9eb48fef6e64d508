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
};

// Splits an SQL file into its statements the way SQLite reads them: a semicolon inside a string,
// a quoted name, a comment or a trigger's body ends nothing. Blank text and comments between
// statements are dropped; text after the last semicolon is the last statement.
std::vector<SqlFileStatement> SplitSqlFile(const QByteArray& text);

// qbnode --sql FILE [DIR]: runs the statements of FILE on the register of the server whose
// settings are DIR/qbnode.json (DIR defaults to the current folder), on a connection of the
// server's own kind (collation, functions, triggers, limits) after the schema is brought up to
// date. All statements run in one transaction: the first that fails is named on stderr and
// nothing is written. Answers the exit status: 0 when every statement ran.
int RunSqlFile(const QString& file, const QString& dir, const ServerSide& side);

}  // namespace qbserver
