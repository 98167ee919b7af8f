#include "ZephrinDodIzozud/Application/PrintApplication/PrintSystemJobListing.hpp"

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortError.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortRules.hpp"
#include "ZephrinBridgeShared/Support/ExceptionText.hpp"

#include <algorithm>
#include <iterator>

namespace zephrin {

namespace {

// The "print_system_query_failed" warning of a list of scope that could not be read.
void reportUnreadableList(const PrintApplicationSupport& support, const std::string& queueName, PrintSystemJobQueryScope scope,
                          const std::string& description) {
    support.record(PrintApplicationLogLevel::warning, "print_system_query_failed", {.queueName = queueName}, description,
                   {{"printSystemOperation", std::string(failureOperationName(scope))}, {"printSystemFailure", description}});
}

} // namespace

std::optional<std::vector<PrintSystemJob>> listedPrintSystemJobs(PrintSystemPort& printSystem, const PrintApplicationSupport& support,
                                                                 const std::string& queueName, PrintSystemJobQueryScope scope) {
    try {
        return printSystem.jobs(queueName, scope);
    } catch (...) {
        reportUnreadableList(support, queueName, scope, currentExceptionDescription());
        return std::nullopt;
    }
}

PrintSystemJobMatch matchPrintSystemJob(const std::vector<PrintSystemJob>& jobs, const std::string& jobID,
                                        const std::optional<std::string>& jobName) {
    for (const PrintSystemJob& job : jobs) {
        if (job.jobID != jobID) continue;
        if (jobName && job.jobName != *jobName) return {std::nullopt, true};
        return {job, false};
    }
    return {};
}

PrintSystemJobLists::PrintSystemJobLists(PrintSystemPort& printSystem, const PrintApplicationSupport& support, std::string queueName)
    : printSystem_(printSystem), support_(support), queueName_(std::move(queueName)) {}

const std::optional<std::vector<PrintSystemJob>>& PrintSystemJobLists::jobs(PrintSystemJobQueryScope scope) {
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
        list->second = asked(scope);
        unreachable_ = !list->second;
    }
    return list->second;
}

std::optional<std::vector<PrintSystemJob>> PrintSystemJobLists::asked(PrintSystemJobQueryScope scope) {
    try {
        return printSystem_.jobs(queueName_, scope);
    } catch (const PrintSystemPortError& error) {
        if (error.code() == PrintSystemPortError::Code::queueNotFound) {
            queueRemoved_ = true;
            support_.record(PrintApplicationLogLevel::info, "print_system_queue_removed", {.queueName = queueName_},
                            "CUPS no longer has this queue: the bridge's jobs on it end unprinted.", {});
        } else {
            reportUnreadableList(support_, queueName_, scope, error.description());
        }
    } catch (...) {
        reportUnreadableList(support_, queueName_, scope, currentExceptionDescription());
    }
    return std::nullopt;
}

std::optional<PrintSystemJobMatch> PrintSystemJobLists::match(PrintSystemJobQueryScope scope, const std::string& jobID,
                                                              const std::optional<std::string>& jobName) {
    const std::optional<std::vector<PrintSystemJob>>& list = jobs(scope);
    if (!list) return std::nullopt;
    return matchPrintSystemJob(*list, jobID, jobName);
}

std::optional<PrintSystemJob> unprintedPrintSystemJob(const PrintSystemJobMatch& active, const PrintSystemJobMatch& unprinted) {
    if (active.job) return active.job->isRefused() ? active.job : std::nullopt;
    return unprinted.job;
}

} // namespace zephrin
