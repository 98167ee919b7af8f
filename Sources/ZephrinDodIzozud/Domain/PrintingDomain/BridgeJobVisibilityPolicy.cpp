/*
 * Decides job visibility and retention from a job's state, estimated pages and age. isVisible
 * compares the age with a window built from the policy's three numbers, and retainedJobs drops old
 * completed jobs.
 */
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeJobVisibilityPolicy.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zephrin {
namespace {

// Seconds from submittedAt to now; infinite where the clocks' difference does not fit.
double ageSeconds(const TrackedBridgeJob& job, std::chrono::system_clock::time_point now) {
    std::int64_t ticks = 0;
    // Raw tick counts of far-apart time points can overflow when subtracted; the sign of the true
    // difference then picks plus or minus infinity.
    if (__builtin_sub_overflow(now.time_since_epoch().count(), job.submittedAt.time_since_epoch().count(), &ticks))
        return now > job.submittedAt ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    return std::chrono::duration<double>(std::chrono::system_clock::duration{ticks}).count();
}

// Queued, printing or paused.
bool isActive(BridgeJobState state) {
    return state == BridgeJobState::queued || state == BridgeJobState::printing || state == BridgeJobState::paused;
}

} // namespace

bool BridgeJobVisibilityPolicy::isVisible(const TrackedBridgeJob& job, std::chrono::system_clock::time_point now) const {
    if (!isActive(job.lastKnownState)) return false;
    // At least one page counts. With the service values, 3 pages give 135 s, inside 90–300, and 10
    // pages give 450 s, capped to 300.
    const double pages = static_cast<double>(std::max<std::int64_t>(1, job.estimatedPages));
    const double window = std::min(maximumVisibleSeconds, std::max(minimumVisibleSeconds, secondsPerEstimatedPage * pages));
    return ageSeconds(job, now) < window;
}

std::map<std::string, TrackedBridgeJob> BridgeJobVisibilityPolicy::retainedJobs(
    const std::map<std::string, TrackedBridgeJob>& jobs, std::chrono::system_clock::time_point now) const {
    std::map<std::string, TrackedBridgeJob> retained;
    for (const auto& [key, job] : jobs)
        if (job.lastKnownState != BridgeJobState::completed || ageSeconds(job, now) <= maximumVisibleSeconds)
            retained.emplace(key, job);
    return retained;
}

} // namespace zephrin
