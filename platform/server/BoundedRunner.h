#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qbserver {

// Runs jobs with at most a limit of them at once; the others wait for a turn, each no longer
// than it was given. Keeps costly work (password checks) from piling up under a storm.
class BoundedRunner {
public:
    void SetLimit(int limit);
    // Runs job once a turn comes within waitMs; false, with job not run, when none came.
    bool Run(int waitMs, const std::function<void()>& job);

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int limit_ = 1;
    int running_ = 0;
};

}  // namespace qbserver
