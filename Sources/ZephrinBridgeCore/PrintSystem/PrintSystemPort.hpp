// The print system as the print application sees it: the operations through which ticketing,
// submission, job status, cancel and the queue refresh reach CUPS. One implementation talks to CUPS;
// it keeps no state between calls and must be safe to call from several threads at once.
//
// Every operation may fail by throwing: either a PrintSystemPortError or the CUPS client's own error
// passed through (as each operation states). Callers use only the failure's text.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemJob.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemJobProgressSnapshot.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemJobQueryScope.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPreparedDocument.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemQueueIdentity.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemSubmissionReceipt.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

// A record keyed by text whose values may be of any kind (a JSON object).
using PrintSystemRecord = nlohmann::json;
using PrintSystemOptions = std::map<std::string, std::string>;

class PrintSystemPort {
public:
    virtual ~PrintSystemPort() = default;

    // The queue's driver options, one record each: "keyword", "text", "default" and "choices" (records
    // of "choice", "text" and "marked"). Any failure throws driverOptionsUnavailable.
    virtual std::vector<PrintSystemRecord> driverOptionRecords(const std::string& queueName) = 0;

    // Asks CUPS to validate a job with these options without printing. Returns the response's
    // attributes plus "ipp_status", "ipp_status_message" and "validated" (true); a CUPS failure is
    // passed through. Requires: copies >= 1.
    virtual PrintSystemRecord validateJob(const std::string& queueName, const std::string& documentFormat,
                                          const PrintSystemOptions& options, std::int64_t copies) = 0;

    // Prints the documents as one CUPS job under jobName. Checks the documents first
    // (checkedCommonDocumentFormat) and hands CUPS their common trimmed format; a result without a
    // usable job identifier throws invalidJobID; a CUPS failure is passed through.
    virtual PrintSystemSubmissionReceipt submitDocuments(const std::string& queueName,
                                                         const std::vector<PrintSystemPreparedDocument>& documents,
                                                         const std::string& jobName, const PrintSystemOptions& options,
                                                         std::int64_t copies, bool allowPhysicalPrint) = 0;

    // Cancels the CUPS job only when its name begins with expectedJobNamePrefix. Throws invalidJobID
    // before asking CUPS when jobID does not parse; a CUPS failure is passed through.
    virtual void cancelJob(const std::string& queueName, const std::string& jobID,
                           const std::string& expectedJobNamePrefix) = 0;

    // The queue's jobs in scope with their names, states, reasons and CUPS's text about them: what
    // tells the bridge's own job from another that took its number, and a job CUPS refused. Throws
    // queueNotFound when CUPS answers that it has no such queue; any other failure throws
    // jobQueryUnavailable.
    virtual std::vector<PrintSystemJob> jobs(const std::string& queueName, PrintSystemJobQueryScope scope) = 0;

    // The job's progress from its IPP attributes (BridgeJobProgressEvidence::resolved with state as
    // the job state); none when they give no usable figure. Throws invalidJobID before asking CUPS
    // when jobID does not parse; any other failure throws jobProgressUnavailable.
    virtual std::optional<PrintSystemJobProgressSnapshot> jobProgress(const std::string& jobID,
                                                                      std::optional<std::int64_t> expectedPageCount,
                                                                      const std::string& state) = 0;

    // The visible print queues in discovery order, resolved afresh on every call; empty once the
    // service is gone.
    virtual std::vector<PrintSystemQueueIdentity> queueIdentities() = 0;
};

} // namespace zephrin
