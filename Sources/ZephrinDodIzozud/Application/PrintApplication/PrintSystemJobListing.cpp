/*
 * Reads a queue's CUPS jobs and judges single jobs in them. listedPrintSystemJobs turns any
 * failure of the port into none plus one log line. PrintSystemJobLists keeps one result per scope
 * and derives the completed and unprinted lists from one finished list. matchPrintSystemJob and
 * unprintedPrintSystemJob then read what those lists say of one job.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintSystemJobListing.hpp"

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortError.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortRules.hpp"
#include "ZephrinBridgeShared/Support/ExceptionText.hpp"

#include <algorithm>
#include <iterator>

namespace zephrin {

std::optional<std::vector<PrintSystemJob>> listedPrintSystemJobs(PrintSystemPort& printSystem, const PrintApplicationSupport& support,
                                                                 const std::string& queueName, PrintSystemJobQueryScope scope,
                                                                 bool* queueRemoved) {
    // Both catch branches only fill the description, so one warning line is written after either
    // of them.
    std::string description;
    try {
        return printSystem.jobs(queueName, scope);
    } catch (const PrintSystemPortError& error) {
        // A missing queue returns before the warning: it is logged at info level, and the caller
        // learns of it through queueRemoved.
        if (error.code() == PrintSystemPortError::Code::queueNotFound) {
            if (queueRemoved) *queueRemoved = true;
            support.record(PrintApplicationLogLevel::info, "print_system_queue_removed", {.queueName = queueName},
                           "CUPS no longer has this queue: the bridge's jobs on it end unprinted.", {});
            return std::nullopt;
        }
        description = error.description();
    } catch (...) {
        description = currentExceptionDescription();
    }
    support.record(PrintApplicationLogLevel::warning, "print_system_query_failed", {.queueName = queueName}, description,
                   {{"printSystemOperation", std::string(failureOperationName(scope))}, {"printSystemFailure", description}});
    return std::nullopt;
}

PrintSystemJobMatch matchPrintSystemJob(const std::vector<PrintSystemJob>& jobs, const std::string& jobID,
                                        const std::optional<std::string>& jobName) {
    for (const PrintSystemJob& job : jobs) {
        // Only the first job with the number counts. For example, jobID "12" with jobName "a"
        // against a job "12" named "b" gives no job and numberTakenByAnotherJob true.
        if (job.jobID != jobID) continue;
        if (jobName && job.jobName != *jobName) return {std::nullopt, true};
        return {job, false};
    }
    return {};
}

PrintSystemJobLists::PrintSystemJobLists(PrintSystemPort& printSystem, const PrintApplicationSupport& support, std::string queueName)
    : printSystem_(printSystem), support_(support), queueName_(std::move(queueName)) {}

const std::optional<std::vector<PrintSystemJob>>& PrintSystemJobLists::jobs(PrintSystemJobQueryScope scope) {
    // try_emplace adds an empty entry for a new scope. Any later call returns that stored entry,
    // even when it is none, so CUPS is never asked twice for one scope.
    const auto [list, isNew] = lists_.try_emplace(scope);
    if (!isNew) return list->second;
    if (scope == PrintSystemJobQueryScope::completed || scope == PrintSystemJobQueryScope::unprinted) {
        // One list of CUPS holds both: it is asked once and read both ways.
        if (const std::optional<std::vector<PrintSystemJob>>& finished = jobs(PrintSystemJobQueryScope::finished)) {
            std::vector<PrintSystemJob>& inScope = list->second.emplace();
            std::copy_if(finished->begin(), finished->end(), std::back_inserter(inScope),
                         [scope](const PrintSystemJob& job) { return PrintSystemPortRules::belongsToScope(job.state, scope); });
        }
    } else if (!unreachable_) {
        list->second = listedPrintSystemJobs(printSystem_, support_, queueName_, scope, &queueRemoved_);
        unreachable_ = !list->second;
    }
    return list->second;
}

std::optional<PrintSystemJobMatch> PrintSystemJobLists::match(PrintSystemJobQueryScope scope, const std::string& jobID,
                                                              const std::optional<std::string>& jobName) {
    const std::optional<std::vector<PrintSystemJob>>& list = jobs(scope);
    if (!list) return std::nullopt;
    return matchPrintSystemJob(*list, jobID, jobName);
}

std::optional<PrintSystemJob> unprintedPrintSystemJob(const PrintSystemJobMatch& active, const PrintSystemJobMatch& unprinted) {
    // A job still in the unfinished list counts only when CUPS refused it. Otherwise it may yet
    // print, and whatever the unprinted list says is ignored.
    if (active.job) return active.job->isRefused() ? active.job : std::nullopt;
    return unprinted.job;
}

} // namespace zephrin
