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

// The attendees a desk left behind checks in itself (`desk`, one per repeat), and those another
// desk checks in meanwhile (`elsewhere`, spread evenly over the rest of the meeting), all of
// them among those the seed left not checked in.
struct CatchupCards {
    std::vector<int> desk, elsewhere;
};
CatchupCards CatchupCardsFor(int attendees, int fill, int elsewhere, int desk);

// The statements of one check-in as the desk sends them, in order: membership, repeat, the
// update, then the refresh: the change log since the entry `seen` of the desk's last read, the
// list restricted to the rows that changed (`rows`, the keys of CHRY rows: the attendee's own
// row when no other desk changed one) and the counts. Numbers are text, so the floor can put
// parameters in their place.
QStringList DeskStatements(const QString& card, int meetingId, const QString& seen,
                           const QString& rows);
// Indexes among them: the update is sent as a command, the others as reads.
constexpr int kMembershipStatement = 0;
constexpr int kUpdateStatement = 2;
constexpr int kChangesStatement = 3;
// The number of the change log's newest entry, read before a whole list read.
QString ChangeLogTopStatement();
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
