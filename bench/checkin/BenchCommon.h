#pragma once
// What the parts of the check-in benchmark share: card numbers, the cells of the table, the
// statements the desk sends and percentiles.
#include <QString>
#include <QStringList>
#include <vector>

namespace bench {

// Attendee i (from 1) of every meeting; the register holds as many as the largest meeting.
QString CardOf(int i);

// Attendee i of a meeting is checked in before the run when i % 100 < fill (fill in percent).
bool SeededCheckedIn(int i, int fill);
// The attendees of a meeting that the seed left not checked in, in order.
std::vector<int> NotCheckedIn(int attendees, int fill);

// The statements of one check-in as the desk sends them, in order: membership, repeat, the
// update, then the refresh (list and the two counts).
QStringList DeskStatements(const QString& card, int meetingId);
// Index of the update among them: it is sent as a command, the others as reads.
constexpr int kUpdateStatement = 2;
// Puts the seeded state back after a measured check-in (not timed).
QString UndoStatement(const QString& card, int meetingId);

double Percentile(std::vector<double> values, double p);

// The connection of a child process, handed over in its environment (never on the command
// line, where every user could read the key).
struct ServerAddress {
    QString host, key, user, password;
    int port = 0, taskPort = 0, msgPort = 0;
};
void PutAddress(const ServerAddress& address, QStringList* environment);
ServerAddress AddressFromEnvironment();

}  // namespace bench
