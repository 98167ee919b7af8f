/*
 * Implements the print system port over the CUPS client. Each method passes its call to the shared
 * client and turns the client's JSON results into port types through PrintSystemPortRules. Where a
 * method catches client errors, it maps them to port error codes; validateJob, submitDocuments and
 * cancelJob let the client's errors pass through. The queue resolver is optional and only answers
 * queueIdentities.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSPrintSystemAdapter.hpp"

#include "ZephrinBridgeCore/PrintJob/BridgeJobProgressEvidence.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortError.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortRules.hpp"

#include <algorithm>
#include <utility>

namespace zephrin {

CUPSPrintSystemAdapter::CUPSPrintSystemAdapter(std::shared_ptr<const ZRCUPSClient> cupsClient,
                                               QueueResolver queueResolver)
    : cupsClient_(std::move(cupsClient)), queueResolver_(std::move(queueResolver)) {}

std::vector<PrintSystemRecord> CUPSPrintSystemAdapter::driverOptionRecords(const std::string& queueName) {
    nlohmann::json options;
    try {
        options = cupsClient_->ppdOptions(queueName);
    } catch (const ZRCUPSError&) {
        // Any client failure here becomes driverOptionsUnavailable; unlike jobs, a missing queue
        // is not told apart.
        throw PrintSystemPortError(PrintSystemPortError::Code::driverOptionsUnavailable);
    }
    // Each element of the client's JSON result becomes one record, in the order the client gave
    // them.
    return std::vector<PrintSystemRecord>(options.begin(), options.end());
}

PrintSystemRecord CUPSPrintSystemAdapter::validateJob(const std::string& queueName, const std::string& documentFormat,
                                                      const PrintSystemOptions& options, std::int64_t copies) {
    // A copy count below 1 is raised to 1 for validation, so 0 or -3 is validated as 1 copy.
    // submitDocuments passes its copies on unchanged.
    return cupsClient_->validateJob(queueName, documentFormat, options, std::max<std::int64_t>(copies, 1));
}

PrintSystemSubmissionReceipt CUPSPrintSystemAdapter::submitDocuments(
    const std::string& queueName, const std::vector<PrintSystemPreparedDocument>& documents, const std::string& jobName,
    const PrintSystemOptions& options, std::int64_t copies, bool allowPhysicalPrint) {
    // One format is found for all the documents together before anything is sent, and that one
    // format goes with every file.
    const std::string documentFormat = PrintSystemPortRules::checkedCommonDocumentFormat(documents);
    std::vector<std::string> filePaths;
    filePaths.reserve(documents.size());
    // Each document's reference is used as its file path, in the order of the documents.
    for (const PrintSystemPreparedDocument& document : documents) filePaths.push_back(document.reference);
    const nlohmann::json result =
        cupsClient_->submitFiles(queueName, filePaths, jobName, documentFormat, options, copies, allowPhysicalPrint);
    // The client's JSON result is turned into the port's receipt by the rules; errors from
    // submitFiles are not caught here.
    return PrintSystemPortRules::submissionReceipt(result);
}

void CUPSPrintSystemAdapter::cancelJob(const std::string& queueName, const std::string& jobID,
                                       const std::string& expectedJobNamePrefix) {
    // The job ID text is parsed before the client is called, so the client only ever receives the
    // number.
    const std::int32_t id = PrintSystemPortRules::parseJobID(jobID);
    cupsClient_->cancelJob(queueName, id, expectedJobNamePrefix);
}

std::vector<PrintSystemJob> CUPSPrintSystemAdapter::jobs(const std::string& queueName, PrintSystemJobQueryScope scope) {
    nlohmann::json jobs;
    try {
        // The scope is turned into the client's which-jobs text for the query.
        jobs = cupsClient_->jobStandings(queueName, std::string(cupsWhichJobs(scope)));
    } catch (const ZRCUPSError& error) {
        // A not-found error from the client becomes queueNotFound; any other client failure
        // becomes jobQueryUnavailable.
        throw PrintSystemPortError(ZRCUPSIsNotFound(error) ? PrintSystemPortError::Code::queueNotFound
                                                           : PrintSystemPortError::Code::jobQueryUnavailable);
    }
    // The raw records go to the rules together with the scope, and the rules build the job list.
    return PrintSystemPortRules::jobs(std::vector<PrintSystemRecord>(jobs.begin(), jobs.end()), scope);
}

std::optional<PrintSystemJobProgressSnapshot> CUPSPrintSystemAdapter::jobProgress(
    const std::string& jobID, std::optional<std::int64_t> expectedPageCount, const std::string& state) {
    const std::int32_t id = PrintSystemPortRules::parseJobID(jobID);
    nlohmann::json attributes;
    try {
        // The attributes are fetched by job number alone; the queue takes no part in this query.
        attributes = cupsClient_->jobAttributes(id);
    } catch (const ZRCUPSError&) {
        throw PrintSystemPortError(PrintSystemPortError::Code::jobProgressUnavailable);
    }
    // The evidence is resolved from the attributes, the expected page count and the state, and
    // then turned into a snapshot, which may be none.
    return PrintSystemPortRules::progressSnapshot(
        BridgeJobProgressEvidence::resolved(attributes, expectedPageCount, state), state);
}

std::vector<PrintSystemQueueIdentity> CUPSPrintSystemAdapter::queueIdentities() {
    // Without a resolver there are no known queues, so the method answers an empty list instead of
    // calling an empty function.
    if (!queueResolver_) return {};
    return queueResolver_();
}

} // namespace zephrin
