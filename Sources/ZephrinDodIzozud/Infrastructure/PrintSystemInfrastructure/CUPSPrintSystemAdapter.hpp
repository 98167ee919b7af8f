// The print-system port over the CUPS client: turns the port's typed operations into ZRCUPSClient calls
// and the client's dynamic answers into the port's values. It keeps no state of its own; copies share the
// same client and queue-resolver callback. Safe to call from several threads at once as far as the
// callback is.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinCUPSKit/ZRCUPSClient.hpp"

#include <functional>
#include <memory>

namespace zephrin {

class CUPSPrintSystemAdapter final : public PrintSystemPort {
public:
    // Lists the visible queues afresh, or throws.
    using QueueResolver = std::function<std::vector<PrintSystemQueueIdentity>()>;

    // Requires: cupsClient is not null.
    CUPSPrintSystemAdapter(std::shared_ptr<const ZRCUPSClient> cupsClient, QueueResolver queueResolver);

    const ZRCUPSClient& cupsClient() const { return *cupsClient_; }

    // The client's PPD option maps unchanged; any client failure becomes driverOptionsUnavailable.
    std::vector<PrintSystemRecord> driverOptionRecords(const std::string& queueName) override;
    // The client's validate-job answer, with copies raised to at least 1; client failures pass through.
    PrintSystemRecord validateJob(const std::string& queueName, const std::string& documentFormat,
                                  const PrintSystemOptions& options, std::int64_t copies) override;
    // Submits the documents in their order with their common format; document faults throw the port's
    // errors before CUPS is asked, client failures pass through, and an answer without a usable job id
    // throws invalidJobID.
    PrintSystemSubmissionReceipt submitDocuments(const std::string& queueName,
                                                 const std::vector<PrintSystemPreparedDocument>& documents,
                                                 const std::string& jobName, const PrintSystemOptions& options,
                                                 std::int64_t copies, bool allowPhysicalPrint) override;
    // Cancels the job when its name begins with the prefix; a job id that does not parse throws
    // invalidJobID before CUPS is asked; client failures pass through.
    void cancelJob(const std::string& queueName, const std::string& jobID,
                   const std::string& expectedJobNamePrefix) override;
    // The queue's jobs in scope with their names, states, reasons and messages; CUPS's answer that it
    // has no such queue becomes queueNotFound, any other client failure jobQueryUnavailable.
    std::vector<PrintSystemJob> jobs(const std::string& queueName, PrintSystemJobQueryScope scope) override;
    // The job's progress from its attributes, none without evidence; a job id that does not parse throws
    // invalidJobID, any client failure jobProgressUnavailable.
    std::optional<PrintSystemJobProgressSnapshot> jobProgress(const std::string& jobID,
                                                              std::optional<std::int64_t> expectedPageCount,
                                                              const std::string& state) override;
    // The queue-resolver callback's list, or its failure.
    std::vector<PrintSystemQueueIdentity> queueIdentities() override;

private:
    std::shared_ptr<const ZRCUPSClient> cupsClient_;
    QueueResolver queueResolver_;
};

} // namespace zephrin
