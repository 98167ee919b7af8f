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
    if (record.state != Record::State::spooled || !record.cupsJobID) return record;
    const std::optional<std::vector<PrintSystemJob>> printed =
        listedPrintSystemJobs(*printSystem_, support_, record.queueName, PrintSystemJobQueryScope::completed);
    if (!printed || !matchPrintSystemJob(*printed, *record.cupsJobID, record.jobName).job) return record;
    return complete(record);
}

BridgeSpooledJobCompletion::Record BridgeSpooledJobCompletion::outcome(const Record& held) const {
    const Record record = settled(held);
    if (record.state != Record::State::spooled || !record.cupsJobID) return record;
    // None when the list could not be read.
    const auto listed = [&](PrintSystemJobQueryScope scope) -> std::optional<PrintSystemJobMatch> {
        const std::optional<std::vector<PrintSystemJob>> jobs = listedPrintSystemJobs(*printSystem_, support_, record.queueName, scope);
        if (!jobs) return std::nullopt;
        return matchPrintSystemJob(*jobs, *record.cupsJobID, record.jobName);
    };
    const std::optional<PrintSystemJobMatch> active = listed(PrintSystemJobQueryScope::active);
    if (!active) return record;
    // Asked only when CUPS does not list the number among its unfinished jobs.
    const PrintSystemJobMatch unprinted = active->job || active->numberTakenByAnotherJob
                                              ? PrintSystemJobMatch{}
                                              : listed(PrintSystemJobQueryScope::unprinted).value_or(PrintSystemJobMatch{});
    const std::optional<PrintSystemJob> unprintedJob = unprintedPrintSystemJob(*active, unprinted);
    if (!unprintedJob) return record;
    Record ended = record;
    if (unprintedJob->state == PrintSystemJob::canceled) {
        ended.state = Record::State::canceled;
    } else {
        ended.state = Record::State::failed;
        ended.failureMessage = unprintedJob->stateMessage;
    }
    endTrackedEntries(record, BridgeJobState::failed);
    return ended;
}

BridgeSpooledJobCompletion::Record BridgeSpooledJobCompletion::complete(const Record& record) const {
    Record completed = record;
    completed.state = Record::State::completed;
    try {
        if (auto stored = store_->markCompleted(record.helperJobID)) completed = std::move(*stored);
    } catch (const std::exception&) {
        // CUPS has printed the job; the record is written again on the next status.
    }
    endTrackedEntries(record, BridgeJobState::completed);
    return completed;
}

void BridgeSpooledJobCompletion::endTrackedEntries(const Record& record, BridgeJobState state) const {
    bool ended = false;
    for (const std::optional<std::string>& jobID : {std::optional(record.helperJobID), record.cupsJobID}) {
        if (!jobID) continue;
        const std::optional<TrackedBridgeJob> tracked = jobTracker_->trackedJob(record.queueName, *jobID);
        if (!tracked || tracked->lastKnownState == BridgeJobState::completed || tracked->lastKnownState == BridgeJobState::failed) continue;
        jobTracker_->update(record.queueName, *jobID, state, std::nullopt);
        ended = true;
    }
    if (ended) monitor_->noteBridgeJobFinished(record.queueName);
}

} // namespace zephrin
