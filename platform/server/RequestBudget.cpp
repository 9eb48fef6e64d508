#include "RequestBudget.h"

namespace qbserver {

void RequestBudget::Start(qint64 maxBytes, qint64 timeLimitMs) {
    *this = RequestBudget();
    maxBytes_ = maxBytes;
    timeLimitMs_ = timeLimitMs;
    hasDeadline_ = timeLimitMs > 0;
    if (hasDeadline_)
        deadline_ = Clock::now() + std::chrono::milliseconds(timeLimitMs);
}

QString RequestBudget::Error() const {
    if (overSize_)
        return QStringLiteral(
                   "the result is larger than the server's limit of %1 bytes; ask for fewer rows "
                   "or columns")
            .arg(maxBytes_);
    if (timedOut_)
        return QStringLiteral("the statement was stopped after %1 ms, the time limit of this call")
            .arg(timeLimitMs_);
    return {};
}

}  // namespace qbserver
