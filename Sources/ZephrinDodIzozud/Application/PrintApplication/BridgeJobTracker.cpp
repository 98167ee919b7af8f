/*
 * Keeps the service's tracked jobs in one map guarded by one mutex, loaded from the store at
 * construction. track and update change the map under the lock and then call persistLocked, which
 * prunes a copy through the visibility policy and saves it; memory takes the pruned set only when
 * the save succeeds. Reads copy jobs out while locked, so callers never hold references into the
 * map.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracker.hpp"

#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

#include <algorithm>
#include <iostream>

namespace zephrin {

namespace {

constexpr std::string_view untrackedJobName = "Lumeko打印任务";

// Queue "Office" and job "42" give "Office::42"; lookups here find jobs stored by track only while
// TrackedBridgeJob::trackingKey builds the same string.
std::string jobKey(const std::string& queueName, const std::string& jobID) { return queueName + "::" + jobID; }

// Queued, printing or paused: the states in which a status poll counts as activity.
bool isActive(BridgeJobState state) {
    return state == BridgeJobState::queued || state == BridgeJobState::printing || state == BridgeJobState::paused;
}

} // namespace

BridgeJobTracker::PersistenceErrorHandler BridgeJobTracker::standardErrorPersistenceErrorHandler() {
    return [](const std::exception& error) {
        std::cerr << LogLineText::validUTF8(std::string("Failed to persist recent jobs: ") + error.what()) << "\n" << std::flush;
    };
}

BridgeJobTracker::BridgeJobTracker(std::shared_ptr<BridgeJobTrackingStore> store, BridgeJobVisibilityPolicy visibilityPolicy, WallClock now,
                                   PersistenceErrorHandler onPersistenceError)
    : store_(std::move(store)), visibilityPolicy_(visibilityPolicy), now_(std::move(now)), onPersistenceError_(std::move(onPersistenceError)) {
    // Taken because jobs_ is guarded by mutex_, even though no other thread can reach the tracker
    // during construction.
    MutexLock lock(mutex_);
    jobs_ = store_->loadTrackedJobs(now_(), visibilityPolicy_.maximumVisibleSeconds);
}

std::vector<TrackedBridgeJob> BridgeJobTracker::recentlyVisibleJobs() const {
    // The clock is read once, before locking, so every job is judged against the same instant.
    const auto now = now_();
    std::vector<TrackedBridgeJob> visible;
    {
        MutexLock lock(mutex_);
        for (const auto& [key, job] : jobs_)
            if (visibilityPolicy_.isVisible(job, now)) visible.push_back(job);
    }
    // Sorted after the lock is released to keep the critical section short; the stable sort keeps
    // map key order among equal submission times.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const TrackedBridgeJob& a, const TrackedBridgeJob& b) { return a.submittedAt < b.submittedAt; });
    return visible;
}

std::optional<TrackedBridgeJob> BridgeJobTracker::trackedJob(const std::string& queueName, const std::string& jobID) const {
    MutexLock lock(mutex_);
    const auto found = jobs_.find(jobKey(queueName, jobID));
    if (found == jobs_.end()) return std::nullopt;
    return found->second;
}

std::optional<TrackedBridgeJob> BridgeJobTracker::trackedSubmission(const std::string& queueName, const std::string& submissionID) const {
    MutexLock lock(mutex_);
    // This pointer into jobs_ is valid only while the lock is held, which is why the match is
    // copied out before returning.
    const TrackedBridgeJob* newest = nullptr;
    for (const auto& [key, job] : jobs_) {
        if (job.queueName != queueName || job.submissionID != submissionID) continue;
        // The strict comparison means that, of several matches with equal submission times, the
        // first in key order wins.
        if (newest == nullptr || job.submittedAt > newest->submittedAt) newest = &job;
    }
    if (newest == nullptr) return std::nullopt;
    return *newest;
}

bool BridgeJobTracker::shouldKeepVisible(const TrackedBridgeJob& job) const { return visibilityPolicy_.isVisible(job, now_()); }

void BridgeJobTracker::track(const BridgeJobTrackingValues& values) {
    TrackedBridgeJob job;
    job.queueName = values.queueName;
    job.jobID = values.jobID;
    job.jobName = values.jobName;
    job.estimatedPages = values.estimatedPages;
    job.photoCount = values.photoCount;
    job.paperSize = values.paperSize;
    job.paperType = values.paperType;
    job.printQuality = values.printQuality;
    job.copies = values.copies;
    job.usesBorderlessMedia = values.usesBorderlessMedia;
    job.configVersion = values.configVersion;
    job.payloadBytes = values.payloadBytes;
    job.payloadFingerprint = values.payloadFingerprint;
    job.submissionID = values.submissionID;
    job.validationID = values.validationID;
    job.requestedTicketHash = values.requestedTicketHash;
    job.resolvedTicketHash = values.resolvedTicketHash;
    job.lastKnownState = BridgeJobState::queued;
    MutexLock lock(mutex_);
    // Stamped under the lock, so submission times follow the order in which calls reach the map.
    job.submittedAt = now_();
    // Replacing an existing entry also resets its poll count and observed flag, because the new
    // job starts from default values.
    jobs_.insert_or_assign(job.trackingKey(), std::move(job));
    persistLocked();
}

void BridgeJobTracker::update(const std::string& queueName, const std::string& jobID, BridgeJobState state,
                              std::optional<bool> wasObservedInCUPS) {
    const std::string key = jobKey(queueName, jobID);
    MutexLock lock(mutex_);
    const auto now = now_();
    auto found = jobs_.find(key);
    if (found == jobs_.end()) {
        TrackedBridgeJob job;
        job.queueName = queueName;
        job.jobID = jobID;
        // A job that a status poll asks about without a prior track gets this fixed name and is
        // counted as one page.
        job.jobName = std::string(untrackedJobName);
        job.estimatedPages = 1;
        job.submittedAt = now;
        job.lastKnownState = state;
        job.wasObservedInCUPS = wasObservedInCUPS.value_or(false);
        if (isActive(state)) {
            job.activePollCount = 1;
            job.lastActiveAt = now;
        }
        jobs_.emplace(key, std::move(job));
    } else {
        TrackedBridgeJob& job = found->second;
        job.lastKnownState = state;
        // A missing flag leaves the stored value as it is, and a stored true is never cleared.
        if (wasObservedInCUPS) job.wasObservedInCUPS = job.wasObservedInCUPS || *wasObservedInCUPS;
        if (isActive(state)) {
            ++job.activePollCount;
            job.lastActiveAt = now;
        }
    }
    persistLocked();
}

void BridgeJobTracker::persistLocked() {
    // Pruning works on a copy, so a failed save leaves jobs_ complete; the change is written with
    // the next successful save.
    std::map<std::string, TrackedBridgeJob> retained = visibilityPolicy_.retainedJobs(jobs_, now_());
    try {
        store_->saveTrackedJobs(retained);
    } catch (const std::exception& error) {
        // The handler runs while mutex_ is still held.
        onPersistenceError_(error);
        return;
    }
    jobs_ = std::move(retained);
}

} // namespace zephrin
