/*
 * Shared helpers of the check-in benchmark: card numbers, the seed rule for which attendees start
 * checked in, the split of the rest between a desk and another desk, the desk's statement texts, a
 * nearest-rank percentile, and the server address passed through the environment. NotCheckedIn and
 * CatchupCardsFor both build on SeededCheckedIn, so they agree with the seed's rule. PutAddress
 * writes the variable names that AddressFromEnvironment reads back in a child.
 */
#include "BenchCommon.h"

#include <QProcessEnvironment>
#include <algorithm>
#include <cmath>

#include "CheckinChangeLog.h"
#include "CheckinText.h"

namespace bench {

QString CardOf(int i) {
    // Zero-padded to six digits, so 42 gives "B000042"; wider numbers are not cut.
    return QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0'));
}

bool SeededCheckedIn(int i, int fill) {
    // With fill 50, attendees 1 to 49 and 100 of the first hundred are seeded, while 50 to 99 stay
    // free; fill 0 seeds none.
    return i % 100 < fill;
}

std::vector<int> NotCheckedIn(int attendees, int fill) {
    std::vector<int> out;
    for (int i = 1; i <= attendees; ++i)
        if (!SeededCheckedIn(i, fill))
            out.push_back(i);
    return out;
}

CatchupCards CatchupCardsFor(int attendees, int fill, int elsewhere, int desk) {
    const std::vector<int> free = NotCheckedIn(attendees, fill);
    CatchupCards out;
    // The desk takes the first `desk` free attendees, clamped to zero and to how many are free.
    const size_t own = std::min(free.size(), size_t(std::max(0, desk)));
    out.desk.assign(free.begin(), free.begin() + std::ptrdiff_t(own));
    const size_t rest = free.size() - own;
    const size_t wanted = std::min(rest, size_t(std::max(0, elsewhere)));
    // Steps evenly through the rest: rest 10 and wanted 4 give offsets 0, 2, 5 and 7; wanted 0
    // skips the loop, so there is no division by zero.
    for (size_t i = 0; i < wanted; ++i) out.elsewhere.push_back(free[own + i * rest / wanted]);
    return out;
}

QStringList DeskStatements(const QString& card, int meetingId, const QString& seen,
                           const QString& rows) {
    const QString m = QString::number(meetingId);
    // The card desk's list read as it sends it; only the restriction to the changed rows is
    // the bench's own.
    const QString list =
        QStringLiteral(
            "SELECT CHRY.CardId,Job,Company,Name,DEPNAME,Mobile,QdTime,IsQd,CHRY.ID as "
            "ChryId,EMPLOYEE.ID as EmployeeId FROM (CHRY INNER JOIN EMPLOYEE ON "
            "CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=%1 and isch=1   and "
            "CHRY.ID in (%2)  ) INNER JOIN DEPARTMENT ON "
            "Employee.DEPID=DEPARTMENT.ID order by QdTime desc,CHRY.ID,EMPLOYEE.ID")
            .arg(m, rows);
    // This order must match kMembershipStatement, kUpdateStatement and kChangesStatement.
    return {Checkin::MembershipSql(card, meetingId),
            Checkin::RepeatSql(card, meetingId),
            Checkin::SignSql(card, meetingId),
            Checkin::ChangeLogSinceSql(seen, meetingId),
            list,
            Checkin::CountsSql(meetingId)};
}

QString ChangeLogTopStatement() {
    return Checkin::ChangeLogTopSql();
}

QString UndoStatement(const QString& card, int meetingId) {
    return Checkin::UndoSql(card, meetingId);
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: with 10 values, p 0.99 gives rank 10, the largest, and p 0.5 gives rank 5; p 0
    // still takes rank 1.
    const size_t rank = size_t(std::max(1.0, std::ceil(p * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

void PutAddress(const ServerAddress& a, QStringList* env) {
    *env << QStringLiteral("BENCH_HOST=") + a.host << QStringLiteral("BENCH_PORT=%1").arg(a.port)
         << QStringLiteral("BENCH_TASK_PORT=%1").arg(a.taskPort)
         << QStringLiteral("BENCH_MSG_PORT=%1").arg(a.msgPort)
         << QStringLiteral("BENCH_KEY=") + a.key << QStringLiteral("BENCH_USER=") + a.user
         << QStringLiteral("BENCH_PASSWORD=") + a.password;
}

ServerAddress AddressFromEnvironment() {
    const QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    ServerAddress a;
    a.host = e.value(QStringLiteral("BENCH_HOST"));
    // A missing or non-numeric variable becomes 0 through toInt.
    a.port = e.value(QStringLiteral("BENCH_PORT")).toInt();
    a.taskPort = e.value(QStringLiteral("BENCH_TASK_PORT")).toInt();
    a.msgPort = e.value(QStringLiteral("BENCH_MSG_PORT")).toInt();
    a.key = e.value(QStringLiteral("BENCH_KEY"));
    a.user = e.value(QStringLiteral("BENCH_USER"));
    a.password = e.value(QStringLiteral("BENCH_PASSWORD"));
    return a;
}

}  // namespace bench
