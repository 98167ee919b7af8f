// An in-memory print system for tests of the components that use PrintSystemPort: queues, driver
// options, submitted jobs with their attributes, and failures injected per operation. It applies
// the same identifier and document checks as the real adapter, and the CUPS client's safety gate to
// every option map it would hand to CUPS. Header-only (the support library links neither the core
// nor the CUPS kit: a test that uses it links both). Safe to share across threads: one mutex guards
// all state.
#pragma once

#include "ZephrinBridgeCore/PrintJob/BridgeJobProgressEvidence.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortError.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortRules.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinCUPSKit/ZRCUPSSafetyGate.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zephrin::testing {

// The identifiers of the listed jobs, as tests compare what a port lists.
inline std::set<std::string> jobIDsOf(const std::vector<PrintSystemJob>& jobs) {
    std::set<std::string> identifiers;
    for (const PrintSystemJob& job : jobs) identifiers.insert(job.jobID);
    return identifiers;
}

class FakePrintSystemPort final : public PrintSystemPort {
public:
    enum class Operation { driverOptionRecords, validateJob, submitDocuments, cancelJob, jobs, jobProgress, queueIdentities };

    struct Job {
        std::string queueName;
        std::string jobName;
        std::vector<PrintSystemPreparedDocument> documents;
        std::string documentFormat;
        PrintSystemOptions options;
        std::int64_t copies = 1;
        bool allowPhysicalPrint = false;
        bool completed = false;
        bool canceled = false;
        bool aborted = false;
        bool stopped = false;
        std::vector<std::string> stateReasons;
        std::optional<std::string> stateMessage;
        // The job's IPP attributes as jobProgress reads them.
        nlohmann::json attributes = nlohmann::json::object();
    };

    // Set-up.
    void setQueues(std::vector<PrintSystemQueueIdentity> queues) {
        MutexLock lock(mutex_);
        queues_ = std::move(queues);
    }
    void setDriverOptionRecords(const std::string& queueName, std::vector<PrintSystemRecord> records) {
        MutexLock lock(mutex_);
        driverOptions_[queueName] = std::move(records);
    }
    void setValidationResult(PrintSystemRecord result) {
        MutexLock lock(mutex_);
        validationResult_ = std::move(result);
    }
    // Replaces what CUPS answers to every later submission (for results without a usable "job-id").
    void setSubmitResult(PrintSystemRecord result) {
        MutexLock lock(mutex_);
        submitResult_ = std::move(result);
    }
    // Every later call of the operation fails with this error (before the port's own mapping).
    void failOperation(Operation operation, std::exception_ptr error) {
        MutexLock lock(mutex_);
        failures_[operation] = std::move(error);
    }
    void clearFailure(Operation operation) {
        MutexLock lock(mutex_);
        failures_.erase(operation);
    }
    void setJobAttributes(std::int32_t jobID, nlohmann::json attributes) {
        MutexLock lock(mutex_);
        jobs_.at(jobID).attributes = std::move(attributes);
    }
    void completeJob(std::int32_t jobID) {
        MutexLock lock(mutex_);
        jobs_.at(jobID).completed = true;
    }
    // Ends the job without printing it, as CUPS aborts a job (listed among the finished, not printed).
    void abortJob(std::int32_t jobID, std::vector<std::string> reasons = {"aborted-by-system"}, std::optional<std::string> message = {}) {
        MutexLock lock(mutex_);
        Job& job = jobs_.at(jobID);
        job.aborted = true;
        job.stateReasons = std::move(reasons);
        job.stateMessage = std::move(message);
    }
    // Stops the job, as CUPS stops one whose filter failed: it stays among the unfinished jobs.
    void stopJob(std::int32_t jobID, std::vector<std::string> reasons, std::optional<std::string> message) {
        MutexLock lock(mutex_);
        Job& job = jobs_.at(jobID);
        job.stopped = true;
        job.stateReasons = std::move(reasons);
        job.stateMessage = std::move(message);
    }

    // Removes the queue as lpadmin -x does: CUPS cancels and purges its jobs, then answers any question
    // about the queue, or job for it, that it has no such queue.
    void removeQueue(const std::string& queueName) {
        MutexLock lock(mutex_);
        std::erase_if(jobs_, [&queueName](const auto& entry) { return entry.second.queueName == queueName; });
        removedQueues_.insert(queueName);
    }

    // Inspection.
    std::optional<Job> job(std::int32_t jobID) const {
        MutexLock lock(mutex_);
        const auto it = jobs_.find(jobID);
        if (it == jobs_.end()) return std::nullopt;
        return it->second;
    }
    // How often CUPS would have been asked, per operation (identifier checks fail before that).
    int callCount(Operation operation) const {
        MutexLock lock(mutex_);
        const auto it = calls_.find(operation);
        return it == calls_.end() ? 0 : it->second;
    }

    std::vector<PrintSystemRecord> driverOptionRecords(const std::string& queueName) override {
        MutexLock lock(mutex_);
        try {
            reach(Operation::driverOptionRecords);
            return driverOptions_.at(queueName);
        } catch (...) {
            throw PrintSystemPortError(PrintSystemPortError::Code::driverOptionsUnavailable);
        }
    }

    PrintSystemRecord validateJob(const std::string&, const std::string&, const PrintSystemOptions& options, std::int64_t) override {
        // The CUPS client refuses an unsafe option before it asks CUPS.
        ZRCUPSValidateOptions(options);
        MutexLock lock(mutex_);
        reach(Operation::validateJob);
        return validationResult_;
    }

    PrintSystemSubmissionReceipt submitDocuments(const std::string& queueName,
                                                 const std::vector<PrintSystemPreparedDocument>& documents,
                                                 const std::string& jobName, const PrintSystemOptions& options,
                                                 std::int64_t copies, bool allowPhysicalPrint) override {
        const std::string format = PrintSystemPortRules::checkedCommonDocumentFormat(documents);
        ZRCUPSValidateOptions(options);
        MutexLock lock(mutex_);
        reach(Operation::submitDocuments);
        if (removedQueues_.contains(queueName)) throw std::runtime_error("The printer or class does not exist.");
        if (submitResult_) return PrintSystemPortRules::submissionReceipt(*submitResult_);
        // Like the CUPS client, a job name already waiting on the queue gets that job back.
        for (const auto& [jobID, job] : jobs_)
            if (job.queueName == queueName && job.jobName == jobName && !ended(job))
                return PrintSystemPortRules::submissionReceipt({{"job-id", jobID}, {"idempotent-reuse", true}});
        const std::int32_t jobID = nextJobID_++;
        Job& job = jobs_[jobID];
        job.queueName = queueName;
        job.jobName = jobName;
        job.documents = documents;
        job.documentFormat = format;
        job.options = options;
        job.copies = copies;
        job.allowPhysicalPrint = allowPhysicalPrint;
        return PrintSystemPortRules::submissionReceipt({{"job-id", jobID}});
    }

    void cancelJob(const std::string& queueName, const std::string& jobID, const std::string& expectedJobNamePrefix) override {
        const std::int32_t id = PrintSystemPortRules::parseJobID(jobID);
        MutexLock lock(mutex_);
        reach(Operation::cancelJob);
        const auto it = jobs_.find(id);
        if (it == jobs_.end() || it->second.queueName != queueName) throw std::runtime_error("client-error-not-found");
        Job& job = it->second;
        if (!job.jobName.starts_with(expectedJobNamePrefix)) throw std::runtime_error("job name does not match");
        if (ended(job))
            throw std::runtime_error("Job #" + jobID + " is already canceled - can't cancel.");
        job.canceled = true;
    }

    std::vector<PrintSystemJob> jobs(const std::string& queueName, PrintSystemJobQueryScope scope) override {
        MutexLock lock(mutex_);
        try {
            reach(Operation::jobs);
        } catch (...) {
            throw PrintSystemPortError(PrintSystemPortError::Code::jobQueryUnavailable);
        }
        if (removedQueues_.contains(queueName)) throw PrintSystemPortError(PrintSystemPortError::Code::queueNotFound);
        return PrintSystemPortRules::jobs(listedRecords(queueName, scope), scope);
    }

    std::optional<PrintSystemJobProgressSnapshot> jobProgress(const std::string& jobID,
                                                              std::optional<std::int64_t> expectedPageCount,
                                                              const std::string& state) override {
        const std::int32_t id = PrintSystemPortRules::parseJobID(jobID);
        MutexLock lock(mutex_);
        nlohmann::json attributes;
        try {
            reach(Operation::jobProgress);
            attributes = jobs_.at(id).attributes;
        } catch (...) {
            throw PrintSystemPortError(PrintSystemPortError::Code::jobProgressUnavailable);
        }
        return PrintSystemPortRules::progressSnapshot(BridgeJobProgressEvidence::resolved(attributes, expectedPageCount, state), state);
    }

    std::vector<PrintSystemQueueIdentity> queueIdentities() override {
        MutexLock lock(mutex_);
        reach(Operation::queueIdentities);
        return queues_;
    }

private:
    static bool ended(const Job& job) { return job.completed || job.canceled || job.aborted; }

    // The records of the queue's which-jobs list of the scope, as CUPS answers them: finished jobs in
    // one list, told apart by their job state.
    std::vector<PrintSystemRecord> listedRecords(const std::string& queueName, PrintSystemJobQueryScope scope) const
        ZEPHRIN_REQUIRES(mutex_) {
        std::vector<PrintSystemRecord> records;
        for (const auto& [jobID, job] : jobs_) {
            if (job.queueName != queueName || ended(job) != (scope != PrintSystemJobQueryScope::active)) continue;
            const int state = job.canceled ? 7 : job.aborted ? 8 : job.completed ? 9 : job.stopped ? 6 : 3;
            PrintSystemRecord record{{"job-id", jobID}, {"job-name", job.jobName}, {"job-state", state}, {"job-state-reasons", job.stateReasons}};
            if (job.stateMessage) record["job-printer-state-message"] = *job.stateMessage;
            records.push_back(std::move(record));
        }
        return records;
    }

    // Counts a call that reaches CUPS and throws the failure injected for it.
    void reach(Operation operation) ZEPHRIN_REQUIRES(mutex_) {
        ++calls_[operation];
        if (const auto it = failures_.find(operation); it != failures_.end()) std::rethrow_exception(it->second);
    }

    mutable Mutex mutex_;
    std::vector<PrintSystemQueueIdentity> queues_ ZEPHRIN_GUARDED_BY(mutex_);
    std::map<std::string, std::vector<PrintSystemRecord>> driverOptions_ ZEPHRIN_GUARDED_BY(mutex_);
    PrintSystemRecord validationResult_ ZEPHRIN_GUARDED_BY(mutex_){
        {"ipp_status", 0}, {"ipp_status_message", "successful-ok"}, {"validated", true}};
    std::optional<PrintSystemRecord> submitResult_ ZEPHRIN_GUARDED_BY(mutex_);
    std::map<Operation, std::exception_ptr> failures_ ZEPHRIN_GUARDED_BY(mutex_);
    std::map<Operation, int> calls_ ZEPHRIN_GUARDED_BY(mutex_);
    std::map<std::int32_t, Job> jobs_ ZEPHRIN_GUARDED_BY(mutex_);
    std::set<std::string> removedQueues_ ZEPHRIN_GUARDED_BY(mutex_);
    std::int32_t nextJobID_ ZEPHRIN_GUARDED_BY(mutex_) = 1;
};

} // namespace zephrin::testing
