// The service's memory of the print jobs it reports on: every job it accepted or handed to CUPS and
// every job a phone asked about, keyed by queue name, "::" and job identifier. It answers job status
// and cancel, the replay of a repeated submission, and the active jobs of the printer list, and its
// jobs of the last five minutes survive a restart through its store, which is written after every
// change. Which jobs are visible follows BridgeJobVisibilityPolicy.
//
// Safe to share across threads: one mutex guards the jobs and is held for each whole operation,
// including the store's write, so the stored set is always the result of one complete change. While
// holding it the tracker calls only its clock, its store and its persistence-error handler. No
// operation throws; a failed save is handed to the handler and the change stays in memory.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracking.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTrackingStore.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeJobVisibilityPolicy.hpp"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

class BridgeJobTracker final : public BridgeJobTracking {
public:
    using PersistenceErrorHandler = std::function<void(const std::exception& error)>;

    // Writes "Failed to persist recent jobs: ", the error's description and a line feed to standard error,
    // as UTF-8 (LogLineText::validUTF8).
    static PersistenceErrorHandler standardErrorPersistenceErrorHandler();

    // Loads the stored jobs of the last maximumVisibleSeconds. Requires: store is not null.
    BridgeJobTracker(std::shared_ptr<BridgeJobTrackingStore> store, BridgeJobVisibilityPolicy visibilityPolicy, WallClock now,
                     PersistenceErrorHandler onPersistenceError = standardErrorPersistenceErrorHandler());
    BridgeJobTracker(const BridgeJobTracker&) = delete;
    BridgeJobTracker& operator=(const BridgeJobTracker&) = delete;

    // The visible jobs, oldest submission first.
    std::vector<TrackedBridgeJob> recentlyVisibleJobs() const ZEPHRIN_EXCLUDES(mutex_);
    // The job under the queue and identifier, or none.
    std::optional<TrackedBridgeJob> trackedJob(const std::string& queueName, const std::string& jobID) const ZEPHRIN_EXCLUDES(mutex_);
    // Of the queue's jobs carrying exactly this submission identifier, the one submitted last; none
    // when there is none.
    std::optional<TrackedBridgeJob> trackedSubmission(const std::string& queueName, const std::string& submissionID) const
        ZEPHRIN_EXCLUDES(mutex_);
    // True when the job is queued, printing or paused and younger than its visibility window now.
    bool shouldKeepVisible(const TrackedBridgeJob& job) const;

    // A job just handed over, stamped now, queued, not yet observed in CUPS; replaces any job under
    // its key.
    void track(const BridgeJobTrackingValues& values) override ZEPHRIN_EXCLUDES(mutex_);
    // Sets the job's state (creating a "Lumeko打印任务" job of one page submitted now when none is
    // tracked). An observed flag once true stays true; an update that finds the job queued, printing
    // or paused counts one more active poll at now.
    void update(const std::string& queueName, const std::string& jobID, BridgeJobState state,
                std::optional<bool> wasObservedInCUPS) override ZEPHRIN_EXCLUDES(mutex_);

private:
    // Drops the completed jobs older than maximumVisibleSeconds and saves; on failure the handler is
    // told and the jobs stay unpruned.
    void persistLocked() ZEPHRIN_REQUIRES(mutex_);

    const std::shared_ptr<BridgeJobTrackingStore> store_;
    const BridgeJobVisibilityPolicy visibilityPolicy_;
    const WallClock now_;
    const PersistenceErrorHandler onPersistenceError_;
    mutable Mutex mutex_;
    std::map<std::string, TrackedBridgeJob> jobs_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
