#include "ZephrinDodIzozud/Application/PrintApplication/BridgeEndedJobSettlement.hpp"

#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace zephrin {

namespace {

// CUPS numbers its jobs; the entry of a job's acceptance carries the bridge's identifier instead.
bool isCUPSJobNumber(const std::string& jobID) {
    return !jobID.empty() && std::all_of(jobID.begin(), jobID.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

BridgeEndedJobSettlement::BridgeEndedJobSettlement(std::shared_ptr<BridgeJobTracker> tracker,
                                                   std::shared_ptr<BridgeDurablePrintJobStore> durableJobs,
                                                   std::shared_ptr<const BridgeSpooledJobCompletion> completion,
                                                   std::shared_ptr<PrintSystemPort> printSystem, PrintApplicationSupport support)
    : tracker_(std::move(tracker)),
      durableJobs_(std::move(durableJobs)),
      completion_(std::move(completion)),
      printSystem_(std::move(printSystem)),
      support_(std::move(support)) {}

void BridgeEndedJobSettlement::settleEndedJobs() const {
    std::map<std::string, PrintSystemJobLists> listsByQueue;
    const QueueLists lists = [&](const std::string& queueName) -> PrintSystemJobLists& {
        return listsByQueue.try_emplace(queueName, *printSystem_, support_, queueName).first->second;
    };
    settleTrackedJobs(lists);
    // No phone need ever ask about a print-task job again: its record learns its end here, so the
    // unit's folder does not stay for good.
    for (const BridgeDurablePrintJobRecord& record : durableJobs_->spooledRecords())
        if (record.isPrintTaskUnitJob() && record.cupsJobID) completion_->outcome(record, lists(record.queueName));
}

void BridgeEndedJobSettlement::settleTrackedJobs(const QueueLists& lists) const {
    std::map<std::string, std::vector<TrackedBridgeJob>> jobsByQueue;
    std::set<std::string> queuesWithCUPSJobs;
    for (TrackedBridgeJob& job : tracker_->recentlyVisibleJobs()) {
        if (!BridgeJobIdentity::carriesJobTag(job.jobName)) continue;
        if (isCUPSJobNumber(job.jobID)) queuesWithCUPSJobs.insert(job.queueName);
        jobsByQueue[job.queueName].push_back(std::move(job));
    }
    for (const auto& [queueName, jobs] : jobsByQueue) {
        if (!queuesWithCUPSJobs.contains(queueName)) continue;
        PrintSystemJobLists& queueLists = lists(queueName);
        const auto listed = [&queueLists](PrintSystemJobQueryScope scope, const TrackedBridgeJob& job) {
            return queueLists.match(scope, job.jobID, job.jobName).value_or(PrintSystemJobMatch{});
        };
        for (const TrackedBridgeJob& job : jobs) {
            // Only an entry under CUPS's number matches a listed job; the job's other entries share its name.
            if (!isCUPSJobNumber(job.jobID)) continue;
            std::optional<BridgeJobState> ended;
            if (listed(PrintSystemJobQueryScope::completed, job).job) {
                ended = BridgeJobState::completed;
            } else if (queueLists.queueRemoved()) {
                // Known from CUPS's answer to the list asked just above.
                ended = BridgeJobState::failed;
            } else if (unprintedPrintSystemJob(listed(PrintSystemJobQueryScope::active, job), listed(PrintSystemJobQueryScope::unprinted, job))) {
                ended = BridgeJobState::failed;
            }
            if (!ended) continue;
            for (const TrackedBridgeJob& entry : jobs)
                if (entry.jobName == job.jobName) tracker_->update(queueName, entry.jobID, *ended, true);
        }
    }
}

} // namespace zephrin
