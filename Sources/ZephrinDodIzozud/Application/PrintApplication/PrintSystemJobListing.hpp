// Reading a queue's CUPS jobs for the job status roads (a CUPS job's status, the settlement of a spooled
// durable job and of the tracked jobs CUPS is done with), with the one report of a list that cannot be
// read, the one rule by which a listed job is the bridge's (its number and, where the bridge knows it,
// its tagged name) and the one by which CUPS will not print it. Free functions over shared components; safe from any thread when they are.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

// The queue's CUPS jobs in scope. None when the print system cannot be asked, reported as a
// "print_system_query_failed" warning with the queue, the scope's operation and the failure's text.
// Also none when CUPS answers that it has no such queue: no failure to warn of but a fact (the queue
// was removed there, and its jobs with it), reported as a "print_system_queue_removed" line and told
// through queueRemoved when given. Never throws.
std::optional<std::vector<PrintSystemJob>> listedPrintSystemJobs(PrintSystemPort& printSystem, const PrintApplicationSupport& support,
                                                                 const std::string& queueName, PrintSystemJobQueryScope scope,
                                                                 bool* queueRemoved = nullptr);

// What a job list says of the job numbered jobID and named jobName (any name when none is given): the
// job, when the list holds it under that name; or that the number belongs to a job of another name, as
// after CUPS lost its jobs and numbered new ones afresh.
struct PrintSystemJobMatch {
    std::optional<PrintSystemJob> job;
    bool numberTakenByAnotherJob = false;
};
PrintSystemJobMatch matchPrintSystemJob(const std::vector<PrintSystemJob>& jobs, const std::string& jobID,
                                        const std::optional<std::string>& jobName);

// A queue's CUPS job lists for one look at the queue, so that its jobs cost no more than one of them:
// CUPS is asked at most once for its unfinished jobs and once for its finished ones, which give the
// printed and the unprinted jobs both. Once a list could not be read (the queue's removal included),
// CUPS is not asked again and every later list reads as unreadable too. For one thread and one pass;
// the print system and support must outlive it.
class PrintSystemJobLists {
public:
    PrintSystemJobLists(PrintSystemPort& printSystem, const PrintApplicationSupport& support, std::string queueName);

    // The list of scope (see listedPrintSystemJobs); none when it could not be read.
    const std::optional<std::vector<PrintSystemJob>>& jobs(PrintSystemJobQueryScope scope);
    // What the list of scope says of the job (see matchPrintSystemJob); none when it could not be read.
    std::optional<PrintSystemJobMatch> match(PrintSystemJobQueryScope scope, const std::string& jobID,
                                             const std::optional<std::string>& jobName);
    // True once a list was asked and CUPS answered that it has no such queue.
    bool queueRemoved() const { return queueRemoved_; }

private:
    PrintSystemPort& printSystem_;
    const PrintApplicationSupport& support_;
    const std::string queueName_;
    bool unreachable_ = false;
    bool queueRemoved_ = false;
    std::map<PrintSystemJobQueryScope, std::optional<std::vector<PrintSystemJob>>> lists_;
};

// The job CUPS will not print, from what its unfinished list (active) and its list of jobs ended
// unprinted (unprinted) say of it: the unfinished job when CUPS stopped it for its document
// (PrintSystemJob::isRefused), else the job CUPS cancelled or aborted; none while CUPS may still print
// it, and none when neither list holds it.
std::optional<PrintSystemJob> unprintedPrintSystemJob(const PrintSystemJobMatch& active, const PrintSystemJobMatch& unprinted);

} // namespace zephrin
