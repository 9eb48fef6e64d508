/*
 * Runs a job only while fewer than limit_ jobs run: Run waits on cv_ until running_ drops below
 * limit_ and counts itself in. A guard counts it out and wakes one waiter, even when the job
 * throws.
 */
#include "BoundedRunner.h"

#include <algorithm>
#include <chrono>

namespace qbserver {

void BoundedRunner::SetLimit(int limit) {
    std::lock_guard<std::mutex> g(mu_);
    limit_ = std::max(1, limit);
}

bool BoundedRunner::Run(int waitMs, const std::function<void()>& job) {
    {
        std::unique_lock<std::mutex> lk(mu_);
        if (!cv_.wait_for(lk, std::chrono::milliseconds(waitMs), [&] { return running_ < limit_; }))
            return false;
        ++running_;
    }
    struct Release {
        BoundedRunner* r;
        ~Release() {
            {
                std::lock_guard<std::mutex> g(r->mu_);
                --r->running_;
            }
            r->cv_.notify_one();
        }
    } release{this};
    job();
    return true;
}

}  // namespace qbserver
