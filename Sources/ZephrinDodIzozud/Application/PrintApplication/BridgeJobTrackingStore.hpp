// Where the job tracker keeps its jobs across restarts: the whole set of tracked jobs by job key,
// loaded once and written after every change. The one implementation is the "recent-jobs.json" file
// store; it is called only under the tracker's lock.
#pragma once

#include "ZephrinBridgeCore/PrintJob/TrackedBridgeJob.hpp"

#include <chrono>
#include <map>
#include <string>

namespace zephrin {

class BridgeJobTrackingStore {
public:
    virtual ~BridgeJobTrackingStore() = default;

    // The stored jobs submitted at most maximumVisibleSeconds before now; empty when nothing can be
    // read. Never throws.
    virtual std::map<std::string, TrackedBridgeJob> loadTrackedJobs(std::chrono::system_clock::time_point now,
                                                                    double maximumVisibleSeconds) = 0;
    // Replaces what is stored with jobs; throws when it cannot.
    virtual void saveTrackedJobs(const std::map<std::string, TrackedBridgeJob>& jobs) = 0;
};

} // namespace zephrin
