#include "ZephrinDodIzozud/Application/PrintApplication/BridgeEndedJobSettlement.hpp"

#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintSystemJobListing.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace zephrin {

BridgeEndedJobSettlement::BridgeEndedJobSettlement(std::shared_ptr<BridgeJobTracker> tracker, std::shared_ptr<PrintSystemPort> printSystem,
                                                   PrintApplicationSupport support)
    : tracker_(std::move(tracker)), printSystem_(std::move(printSystem)), support_(std::move(support)) {}

void BridgeEndedJobSettlement::settleEndedJobs() const {
    std::map<std::string, std::vector<TrackedBridgeJob>> jobsByQueue;
    std::set<std::string> queuesWithCUPSJobs;
    for (TrackedBridgeJob& job : tracker_->recentlyVisibleJobs()) {
        if (!BridgeJobIdentity::carriesJobTag(job.jobName)) continue;
        // CUPS numbers its jobs; the entry of a job's acceptance carries the bridge's identifier instead.
        if (!job.jobID.empty() && std::all_of(job.jobID.begin(), job.jobID.end(), [](char c) { return c >= '0' && c <= '9'; }))
            queuesWithCUPSJobs.insert(job.queueName);
        jobsByQueue[job.queueName].push_back(std::move(job));
    }
    for (const auto& [queueName, jobs] : jobsByQueue) {
        if (!queuesWithCUPSJobs.contains(queueName)) continue;
        const auto listed = [&, &queue = queueName](PrintSystemJobQueryScope scope) {
            return listedPrintSystemJobs(*printSystem_, support_, queue, scope).value_or(std::vector<PrintSystemJob>{});
        };
        const std::vector<PrintSystemJob> active = listed(PrintSystemJobQueryScope::active);
        const std::vector<PrintSystemJob> printed = listed(PrintSystemJobQueryScope::completed);
        const std::vector<PrintSystemJob> unprinted = listed(PrintSystemJobQueryScope::unprinted);
        for (const TrackedBridgeJob& job : jobs) {
            // Only an entry under CUPS's number matches a listed job; the job's other entries share its name.
            std::optional<BridgeJobState> ended;
            if (matchPrintSystemJob(printed, job.jobID, job.jobName).job) {
                ended = BridgeJobState::completed;
            } else if (unprintedPrintSystemJob(matchPrintSystemJob(active, job.jobID, job.jobName),
                                               matchPrintSystemJob(unprinted, job.jobID, job.jobName))) {
                ended = BridgeJobState::failed;
            }
            if (!ended) continue;
            for (const TrackedBridgeJob& entry : jobs)
                if (entry.jobName == job.jobName) tracker_->update(queueName, entry.jobID, *ended, true);
        }
    }
}

} // namespace zephrin
