// The durable job worker: hands the accepted jobs of the durable job store to CUPS in the background,
// one at a time on its serial queue, after the service has answered the phone; resumes the jobs that
// an earlier process left accepted or submitting; and cancels jobs on request. It reaches CUPS only
// through the print-system port and keeps the job tracker informed.
//
// A job reaches CUPS exactly once: the record is marked submitting before the port is called and
// spooled after, and a job handed over again after a crash carries the same job name, under which the
// print system answers the job it already has. A refusal fails the record with the refusal's text; a
// moment's unavailability (the CUPS client's rate limit, a scheduler that cannot be reached) leaves
// the record resumable and tries again after a back-off that doubles up to a bound; so does a record
// that cannot be marked spooled once CUPS has taken the job, whose next hand-over gets that job back.
//
// schedule, resumePendingJobs and cancel are safe from any thread; cancel runs on its caller's thread
// and meets the processing of the same job only through the store's lock. No lock is held while the
// port is called. Work queued on the serial queue holds the worker weakly and does nothing once it is
// gone; create the worker with std::make_shared.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/SerialQueue.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracking.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"

#include <chrono>
#include <exception>
#include <memory>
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

class BridgeDurablePrintJobWorker : public std::enable_shared_from_this<BridgeDurablePrintJobWorker> {
public:
    using Record = BridgeDurablePrintJobRecord;
    using RetryPolicy = BridgeDurablePrintJobRetryPolicy;

    // The label of the serial queue the service gives the worker.
    static constexpr std::string_view queueLabel = "ZephrinDodIzozud.DurablePrintJobWorker";

    // Requires: every pointer is not null.
    BridgeDurablePrintJobWorker(std::shared_ptr<BridgeDurablePrintJobStore> store, std::shared_ptr<PrintSystemPort> printSystem,
                                std::shared_ptr<BridgeJobTracking> jobTracker, std::shared_ptr<SerialExecutor> queue,
                                RetryPolicy retryPolicy = {});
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

private:
    enum class Outcome { done, retryLater };

    // Queues one processing of the job after delay; retry counts the earlier temporary failures, and
    // unrecordedCUPSJobID is the CUPS job an earlier attempt got whose number the record does not hold.
    void enqueue(const std::string& helperJobID, int retry, SerialExecutor::Duration delay,
                 std::optional<std::string> unrecordedCUPSJobID = std::nullopt);
    // The queue's item: processes the job, then queues a retry or lets the job be scheduled again.
    void run(const std::string& helperJobID, int retry, std::optional<std::string> unrecordedCUPSJobID)
        ZEPHRIN_EXCLUDES(scheduledLock_);
    // Hands the job to CUPS when its record is still accepted or submitting. unrecordedCUPSJobID is the
    // CUPS job of an earlier attempt that the record does not hold (cancelled when the record is
    // canceled meanwhile); set to the new CUPS job when its number could not be recorded.
    Outcome process(const std::string& helperJobID, std::optional<std::string>& unrecordedCUPSJobID);
    // Cancels the CUPS job cupsJobID when the record is canceled (a failure there is ignored); answers
    // whether it did.
    bool cancelUnrecordedCUPSJob(const Record& record, const std::optional<std::string>& cupsJobID);
    // Marks the record failed with the failure's text (a write error is ignored) and the tracker's
    // entry of the helper job identifier failed.
    void fail(const std::string& helperJobID, const std::exception_ptr& failure);

    const std::shared_ptr<BridgeDurablePrintJobStore> store_;
    const std::shared_ptr<PrintSystemPort> printSystem_;
    const std::shared_ptr<BridgeJobTracking> jobTracker_;
    const std::shared_ptr<SerialExecutor> queue_;
    const RetryPolicy retryPolicy_;
    Mutex scheduledLock_;
    // Jobs queued, waiting to be retried or being processed.
    std::set<std::string> scheduledJobIDs_ ZEPHRIN_GUARDED_BY(scheduledLock_);
};

} // namespace zephrin
