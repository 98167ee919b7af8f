/*
 * Decides what became of a spooled durable record by reading CUPS's job lists for the record's
 * queue. settled looks only at the printed list and completes the record on a match. outcome
 * settles first, then treats a removed queue as a cancel, then reads the active list and, when
 * CUPS may have ended the job unprinted, the unprinted list. Each public entry builds a
 * PrintSystemJobLists for the queue and delegates to the overload that takes one, so a caller can
 * share one lists object among a queue's jobs. Ending a record writes the store where the end is
 * final, ends the record's still-active tracker entries and notifies the queue monitor.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeSpooledJobCompletion.hpp"

#include "ZephrinDodIzozud/Application/PrintApplication/PrintSystemJobListing.hpp"

namespace zephrin {

BridgeSpooledJobCompletion::BridgeSpooledJobCompletion(std::shared_ptr<BridgeDurablePrintJobStore> store,
                                                       std::shared_ptr<PrintSystemPort> printSystem,
                                                       std::shared_ptr<BridgeJobTracker> jobTracker,
                                                       std::shared_ptr<const PrintQueueMonitor> monitor, PrintApplicationSupport support)
    : store_(std::move(store)),
      printSystem_(std::move(printSystem)),
      jobTracker_(std::move(jobTracker)),
      monitor_(std::move(monitor)),
      support_(std::move(support)) {}

BridgeSpooledJobCompletion::Record BridgeSpooledJobCompletion::settled(const Record& record) const {
    PrintSystemJobLists lists(*printSystem_, support_, record.queueName);
    return settled(record, lists);
}

BridgeSpooledJobCompletion::Record BridgeSpooledJobCompletion::settled(const Record& record, PrintSystemJobLists& lists) const {
    // Only a spooled record with a CUPS job number can be settled. Any other record is returned as
    // it is, without a query.
    if (record.state != Record::State::spooled || !record.cupsJobID) return record;
    const std::optional<PrintSystemJobMatch> printed = lists.match(PrintSystemJobQueryScope::completed, *record.cupsJobID, record.jobName);
    // A missing match, or a match without a job because CUPS's printed list has no job with both
    // this number and this name, leaves the record spooled.
    if (!printed || !printed->job) return record;
    return complete(record);
}

BridgeSpooledJobCompletion::Record BridgeSpooledJobCompletion::outcome(const Record& record) const {
    PrintSystemJobLists lists(*printSystem_, support_, record.queueName);
    return outcome(record, lists);
}

BridgeSpooledJobCompletion::Record BridgeSpooledJobCompletion::outcome(const Record& held, PrintSystemJobLists& lists) const {
    // Settling comes first, so a job CUPS printed is completed instead of being judged unprinted.
    const Record record = settled(held, lists);
    // A record that just completed, or one that was never spooled with a number, needs no further
    // query.
    if (record.state != Record::State::spooled || !record.cupsJobID) return record;
    // A removed queue ends the record for good as canceled, without reading the active list.
    if (lists.queueRemoved()) {
        // CUPS cancelled and purged the queue's jobs as it removed the queue.
        PrintSystemJob purged;
        // Only the state is set, so endedUnprinted takes the canceled branch and stores the end
        // through markCanceled.
        purged.state = PrintSystemJob::canceled;
        return endedUnprinted(record, purged, true);
    }
    const std::optional<PrintSystemJobMatch> active = lists.match(PrintSystemJobQueryScope::active, *record.cupsJobID, record.jobName);
    // With no answer from the active list, the record is returned unchanged.
    if (!active) return record;
    // Asked only when CUPS does not list the number among its unfinished jobs.
    const PrintSystemJobMatch unprinted =
        active->job || active->numberTakenByAnotherJob
            ? PrintSystemJobMatch{}
            : lists.match(PrintSystemJobQueryScope::unprinted, *record.cupsJobID, record.jobName).value_or(PrintSystemJobMatch{});
    // When no job comes back, CUPS has neither ended nor stopped the job, so the record stays
    // spooled.
    const std::optional<PrintSystemJob> unprintedJob = unprintedPrintSystemJob(*active, unprinted);
    if (!unprintedJob) return record;
    // A job among the unfinished ones is stopped, not ended: CUPS may still print it.
    return endedUnprinted(record, *unprintedJob, !active->job);
}

BridgeSpooledJobCompletion::Record BridgeSpooledJobCompletion::endedUnprinted(const Record& record, const PrintSystemJob& job,
                                                                              bool forGood) const {
    // Tracked entries end failed in every case, also for a canceled job and also for a stop that
    // is not for good.
    endTrackedEntries(record, BridgeJobState::failed);
    Record ended = record;
    // A canceled job gives a canceled record with no failure message. Any other state gives a
    // failed record carrying CUPS's state message, which may be empty.
    if (job.state == PrintSystemJob::canceled) {
        ended.state = Record::State::canceled;
    } else {
        ended.state = Record::State::failed;
        ended.failureMessage = job.stateMessage;
    }
    // A stop that is not for good is answered only in memory, so the stored record stays spooled
    // and is asked about again.
    if (!forGood) return ended;
    try {
        const std::optional<Record> stored = ended.state == Record::State::canceled
                                                 ? store_->markCanceled(record.helperJobID)
                                                 : store_->markFailed(record.helperJobID, job.stateMessage.value_or("CUPS aborted the job."));
        // When the store returns no record, the locally ended copy is answered instead.
        if (stored) return *stored;
    } catch (const std::exception&) {
        // CUPS has ended the job all the same; the record is written on the next look.
    }
    return ended;
}

BridgeSpooledJobCompletion::Record BridgeSpooledJobCompletion::complete(const Record& record) const {
    Record completed = record;
    completed.state = Record::State::completed;
    try {
        // A record returned by the store replaces the local copy. Otherwise the local copy,
        // already marked completed, is answered.
        if (auto stored = store_->markCompleted(record.helperJobID)) completed = std::move(*stored);
    } catch (const std::exception&) {
        // CUPS has printed the job; the record is written again on the next status.
    }
    // Tracked entries end after the store write is attempted, whether that write succeeded or not.
    endTrackedEntries(record, BridgeJobState::completed);
    return completed;
}

void BridgeSpooledJobCompletion::endTrackedEntries(const Record& record, BridgeJobState state) const {
    bool ended = false;
    // The tracker is looked up under the helper job identifier and under the CUPS job number,
    // since either may key an entry. An absent CUPS number is skipped.
    for (const std::optional<std::string>& jobID : {std::optional(record.helperJobID), record.cupsJobID}) {
        if (!jobID) continue;
        const std::optional<TrackedBridgeJob> tracked = jobTracker_->trackedJob(record.queueName, *jobID);
        // Entries already completed or failed are left alone, so an earlier end is never
        // overwritten and is not counted as a new one.
        if (!tracked || tracked->lastKnownState == BridgeJobState::completed || tracked->lastKnownState == BridgeJobState::failed) continue;
        jobTracker_->update(record.queueName, *jobID, state, std::nullopt);
        ended = true;
    }
    // The monitor is told at most once per call, and only when at least one entry actually
    // changed.
    if (ended) monitor_->noteBridgeJobFinished(record.queueName);
}

} // namespace zephrin
