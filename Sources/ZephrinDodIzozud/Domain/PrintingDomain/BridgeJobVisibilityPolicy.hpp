// How long a job stays in the list of visible jobs and in the recent-jobs file. A plain value and
// pure functions; safe to copy and share.
#pragma once

#include "ZephrinBridgeCore/PrintJob/TrackedBridgeJob.hpp"

#include <chrono>
#include <map>
#include <string>

namespace zephrin {

struct BridgeJobVisibilityPolicy {
    // Shortest visibility window of an active job.
    double minimumVisibleSeconds = 90;
    // Longest visibility window of an active job, and the retention time of a completed job.
    double maximumVisibleSeconds = 300;
    // Window per expected page.
    double secondsPerEstimatedPage = 45;

    // The values the service composes its job tracker with.
    static constexpr BridgeJobVisibilityPolicy service() { return {90, 300, 45}; }

    // True when the job is queued, printing or paused and younger than its window: the page-based
    // window bounded by the minimum and the maximum.
    bool isVisible(const TrackedBridgeJob& job, std::chrono::system_clock::time_point now) const;

    // The jobs without the completed ones submitted before now - maximumVisibleSeconds.
    std::map<std::string, TrackedBridgeJob> retainedJobs(const std::map<std::string, TrackedBridgeJob>& jobs,
                                                         std::chrono::system_clock::time_point now) const;

    friend bool operator==(const BridgeJobVisibilityPolicy&, const BridgeJobVisibilityPolicy&) = default;
};

} // namespace zephrin
