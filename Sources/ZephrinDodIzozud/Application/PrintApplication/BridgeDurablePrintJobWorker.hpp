// The durable job worker: hands the accepted jobs of the durable job store to CUPS in the background,
// one at a time on its own serial queue, after the service has answered the phone; resumes the jobs
// that an earlier process left accepted or submitting; and cancels jobs on request. It reaches CUPS
// only through the print-system port and keeps the job tracker informed.
//
// A job reaches CUPS exactly once: the record is marked submitting before the port is called and
// spooled after, and a job handed over again after a crash carries the same job name, under which the
// print system answers the job it already has. A refusal fails the record with the refusal's text; a
// moment's unavailability (the CUPS client's rate limit, a scheduler that cannot be reached) leaves
// the record resumable and tries again after a back-off that doubles up to a bound.
//
// schedule, resumePendingJobs and cancel are safe from any thread; cancel runs on its caller's thread
// and meets the processing of the same job only through the store's lock. No lock is held while the
// port is called. The worker owns its queue thread and joins it on destruction (work not yet started
// is dropped; the records keep it for the next start).
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/SerialQueue.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracking.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zephrin {

// How long a job waits before the worker hands it over again after a temporary failure.
struct BridgeDurablePrintJobRetryPolicy {
    std::chrono::milliseconds firstDelay{2000};
    std::chrono::milliseconds maximumDelay{60000};

    // The wait before the retry-th attempt (1 for the first retry): firstDelay, doubled for each
    // further retry, at most maximumDelay.
    std::chrono::milliseconds delayBeforeRetry(int retry) const;
};

class BridgeDurablePrintJobWorker {
public:
    using Record = BridgeDurablePrintJobRecord;

    // The serial queue's label; its thread is named "zephrin-jobs".
    static constexpr std::string_view queueLabel = "ZephrinDodIzozud.DurablePrintJobWorker";

    using RetryPolicy = BridgeDurablePrintJobRetryPolicy;

    // Requires: store, printSystem and jobTracker outlive the worker.
    BridgeDurablePrintJobWorker(BridgeDurablePrintJobStore& store, PrintSystemPort& printSystem,
                                BridgeJobTracking& jobTracker, RetryPolicy retryPolicy = {});
    ~BridgeDurablePrintJobWorker();
    BridgeDurablePrintJobWorker(const BridgeDurablePrintJobWorker&) = delete;
    BridgeDurablePrintJobWorker& operator=(const BridgeDurablePrintJobWorker&) = delete;

    // Schedules every record left accepted or submitting, oldest first. Called once at start-up.
    void resumePendingJobs() ZEPHRIN_EXCLUDES(scheduledLock_);

    // Queues the job for processing and returns at once; a job already queued, waiting to be retried
    // or being processed is not queued again. A job that is no longer accepted or submitting is left
    // as it is when its turn comes.
    void schedule(const std::string& helperJobID) ZEPHRIN_EXCLUDES(scheduledLock_);

    // Cancels the job: marks its record canceled, cancels its CUPS job when it has one (a failure there
    // is ignored) and sets the tracker's entry of the helper job identifier to failed. Answers the
    // canceled record; a completed or failed record is answered as it is, with nothing changed; none
    // when the store does not know the job. Throws the store's error when the record cannot be written.
    std::optional<Record> cancel(const std::string& helperJobID);

    // Waits until no job is queued, waiting to be retried or being processed.
    // Requires: not called from the worker's own queue.
    void waitUntilIdle();

private:
    enum class Outcome { done, retryLater };

    // Queues one processing of the job after delay; retry counts the earlier temporary failures.
    void enqueue(const std::string& helperJobID, int retry, SerialQueue::Duration delay);
    // The queue's item: processes the job, then queues a retry or lets the job be scheduled again.
    void run(const std::string& helperJobID, int retry) ZEPHRIN_EXCLUDES(scheduledLock_);
    // Hands the job to CUPS when its record is still accepted or submitting.
    Outcome process(const std::string& helperJobID);
    // Marks the record failed with the failure's text (a write error is ignored) and the tracker's
    // entry of the helper job identifier failed.
    void fail(const std::string& helperJobID, const std::exception_ptr& failure);

    BridgeDurablePrintJobStore& store_;
    PrintSystemPort& printSystem_;
    BridgeJobTracking& jobTracker_;
    const RetryPolicy retryPolicy_;
    Mutex scheduledLock_;
    // Jobs queued, waiting to be retried or being processed.
    std::set<std::string> scheduledJobIDs_ ZEPHRIN_GUARDED_BY(scheduledLock_);
    // Last: its thread is joined before the members it uses go away.
    SerialQueue queue_;
};

} // namespace zephrin
