// The bridge service's only way to the local CUPS scheduler, over libcups. Every operation checks its
// arguments with the safety gate, takes a slot of its operation from the rate limiter, opens its own
// blocking connection, sends one request, closes the connection and returns the answer as dynamic values
// (JSON values: texts, integers, booleans, lists and maps); a failure throws ZRCUPSError. Nothing is
// cached or retried. The client holds no state besides a reference to its rate limiter (by default the
// process-wide one) and an optional hook of its submissions; safe to call from several threads at once.
#pragma once

#include "ZephrinCUPSKit/ZRCUPSError.hpp"
#include "ZephrinCUPSKit/ZRCUPSRateLimiter.hpp"
#include "ZephrinCUPSKit/ZRCUPSSafetyGate.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

// "ipp://localhost/printers/" and the queue name percent-encoded as one path segment: the address the
// client gives CUPS for a queue.
std::string ZRCUPSPrinterURI(const std::string& queueName);

// Whether the failure is CUPS's answer that the printer or class the request named does not exist
// (IPP client-error-not-found), as after the queue was removed there.
bool ZRCUPSIsNotFound(const ZRCUPSError& error);

// What a queue's job that carries a submission's tagged name means for a submission of documentCount
// files, judged from the job's attributes ("job-state", "number-of-documents", "job-k-octets"). A
// process killed between CUPS creating a job and sending its documents leaves such a job behind.
enum class ZRCUPSNamedJobStanding {
    // CUPS printed it or holds its documents: the submission's own job, answered again.
    submitted,
    // Created but still short of its documents, which will never come: cancelled, then submitted anew.
    awaitingDocuments,
    // Ended without a document: not the submission's job.
    endedEmpty,
};
ZRCUPSNamedJobStanding ZRCUPSStandingOfNamedJob(const nlohmann::json& attributes, std::size_t documentCount);

class ZRCUPSClient {
public:
    // A client on the process-wide rate limiter.
    ZRCUPSClient();
    // Called with a new job's id after CUPS created it and before its first document is sent: the
    // moment at which a process that dies leaves CUPS a job without documents. Tests end the process there.
    using JobCreatedHook = std::function<void(std::int64_t jobID)>;

    // A client on its own rate limiter (tests give one with a test clock), with an optional hook.
    explicit ZRCUPSClient(ZRCUPSRateLimiter& rateLimiter, JobCreatedHook jobCreated = nullptr);

    // The destinations of the server: maps of "name", "instance", "is-default" (0/1), "options".
    nlohmann::json destinations() const;
    // One attribute map per printer of CUPS-Get-Printers.
    nlohmann::json printerQueues() const;
    // The devices that CUPS discovers within the time-out (1 to 30 seconds).
    nlohmann::json availableDevices(std::int64_t timeoutSeconds) const;
    // The printer's attributes named in requestedAttributes (IPP keywords or groups such as "all";
    // CUPS answers only those) plus "ipp_status" and "ipp_status_message".
    nlohmann::json printerAttributes(const std::string& queueName, const std::vector<std::string>& requestedAttributes = {"all"}) const;
    // The queue's PPD options: maps of "keyword", "default", "text", "choices" ({"choice","text","marked"}).
    nlohmann::json ppdOptions(const std::string& queueName) const;
    // Asks CUPS to validate a job; the answer's attributes plus "ipp_status", "ipp_status_message" and
    // "validated" true.
    nlohmann::json validateJob(const std::string& queueName, const std::string& documentFormat,
                               const ZRCUPSOptions& options, std::int64_t copies) const;
    // Prints the files as one job, or answers the queue's existing job of the same job name when CUPS
    // holds its documents (ZRCUPSStandingOfNamedJob; such a job still awaiting them is cancelled first);
    // a map of "job-id", "printer-name", "job-name", "file-count", "idempotent-reuse" and, on reuse,
    // "job-state-string".
    nlohmann::json submitFiles(const std::string& queueName, const std::vector<std::string>& filePaths,
                               const std::string& jobName, const std::string& documentFormat,
                               const ZRCUPSOptions& options, std::int64_t copies, bool allowPhysicalPrint) const;
    // The job's attributes plus "ipp_status" and "ipp_status_message".
    nlohmann::json jobAttributes(std::int64_t jobID) const;
    // The queue's jobs ("completed", "all", "not-completed" or "active") as job maps.
    nlohmann::json jobs(const std::string& queueName, const std::string& whichJobs) const;
    // The queue's jobs ("completed", "all", "not-completed" or "active") with what tells how each stands:
    // maps of "job-id", "job-name", "job-state", "job-state-reasons", "job-printer-state-message" and
    // "job-state-message", each as CUPS gives it (missing when it gives none).
    nlohmann::json jobStandings(const std::string& queueName, const std::string& whichJobs) const;
    // Cancels the job when its name begins with the expected prefix.
    void cancelJob(const std::string& queueName, std::int64_t jobID,
                   const std::optional<std::string>& expectedJobNamePrefix) const;
    // Creates or updates a "Zephrin_" queue on a socket device with port 9100 and the given PPD file.
    void createOrUpdateManagedQueue(const std::string& queueName, const std::string& deviceURI,
                                    const std::string& ppdPath, const std::string& displayName,
                                    bool allowModification) const;
    // Deletes a "Zephrin_" queue.
    void deleteManagedQueue(const std::string& queueName, bool allowModification) const;

private:
    // The job's state, document count and size: what tells whether CUPS holds the job's documents.
    nlohmann::json documentAttributes(std::int64_t jobID) const;
    // The queue's jobs of every state, as jobs(queueName, "all") lists them (its rate-limit slot, its
    // connection, its failure) but each with only "job-id", "job-name" and "job-state-string", the
    // keys a submission reads: the scheduler then sends three attributes of each job in its history,
    // not eleven.
    nlohmann::json jobsForSubmission(const std::string& queueName) const;
    // One Get-Jobs request of every user's jobs of the queue in which-jobs, asking for the requested
    // attributes only; one attribute map per job. Takes the "jobs" slot of the rate limiter.
    std::vector<nlohmann::json> requestJobs(const std::string& queueName, const char* whichJobs,
                                            const std::vector<const char*>& requested) const;

    ZRCUPSRateLimiter& rateLimiter_;
    const JobCreatedHook jobCreated_;
};

} // namespace zephrin
