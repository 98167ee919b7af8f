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
