#include "ZephrinDodIzozud/Application/PrintApplication/BridgeDurablePrintJobWorker.hpp"

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortError.hpp"
#include "ZephrinCUPSKit/ZRCUPSError.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace zephrin {

using Record = BridgeDurablePrintJobRecord;
using State = BridgeDurablePrintJobRecord::State;

namespace {

// Whether the failure may pass by itself: the CUPS client's rate limit or a scheduler that cannot be
// reached. The same job handed over later carries the same job name, so a retry cannot print twice.
bool isTemporary(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ZRCUPSError& error) {
        return error.code() == ZRCUPSErrorCode::rateLimited || error.code() == ZRCUPSErrorCode::cupsConnectionFailed;
    } catch (...) {
        return false;
    }
}

// The failure's text as the record keeps it, which a phone reads in the job's status: the print
// system's own refusals keep theirs; any other failure (a library's, with its internals and paths)
// gets the general text.
std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ZRCUPSError& error) {
        return error.what();
    } catch (const PrintSystemPortError& error) {
        return error.what();
    } catch (...) {
        return "助手后台提交失败，请在 Mac 上检查打印机后重试。";
    }
}

// max(1, documents) x max(1, copies), held at the largest integer.
std::int64_t estimatedPages(const Record& record) {
    const std::int64_t documents = std::max<std::int64_t>(1, static_cast<std::int64_t>(record.documents.size()));
    const std::int64_t copies = std::max<std::int64_t>(1, record.copies);
    if (copies > std::numeric_limits<std::int64_t>::max() / documents) return std::numeric_limits<std::int64_t>::max();
    return documents * copies;
}

// The tracker's values of a job that CUPS took under cupsJobID.
BridgeJobTrackingValues trackingValues(const Record& record, const std::string& cupsJobID) {
    BridgeJobTrackingValues values;
    values.queueName = record.queueName;
    values.jobID = cupsJobID;
    values.jobName = record.jobName;
    values.estimatedPages = estimatedPages(record);
    values.photoCount = std::max<std::int64_t>(1, record.photoCount);
    values.paperSize = record.paperSize;
    values.paperType = record.paperType;
    values.printQuality = record.printQuality;
    values.copies = std::max<std::int64_t>(1, record.copies);
    values.usesBorderlessMedia = record.usesBorderlessMedia;
    values.configVersion = record.configVersion;
    values.payloadBytes = record.payloadBytes;
    values.payloadFingerprint = record.payloadFingerprint;
    values.submissionID = record.submissionID;
    values.validationID = record.validationID;
    values.requestedTicketHash = record.requestedTicketHash;
    values.resolvedTicketHash = record.resolvedTicketHash;
    return values;
}

} // namespace

std::chrono::milliseconds BridgeDurablePrintJobRetryPolicy::delayBeforeRetry(int retry) const {
    std::chrono::milliseconds delay = firstDelay;
    for (int step = 1; step < retry && delay < maximumDelay; ++step) delay *= 2;
    return std::min(delay, maximumDelay);
}

BridgeDurablePrintJobWorker::BridgeDurablePrintJobWorker(std::shared_ptr<BridgeDurablePrintJobStore> store,
                                                         std::shared_ptr<PrintSystemPort> printSystem,
                                                         std::shared_ptr<BridgeJobTracking> jobTracker,
                                                         std::shared_ptr<SerialExecutor> queue, RetryPolicy retryPolicy)
    : store_(std::move(store)), printSystem_(std::move(printSystem)), jobTracker_(std::move(jobTracker)),
      queue_(std::move(queue)), retryPolicy_(retryPolicy) {}

void BridgeDurablePrintJobWorker::resumePendingJobs() {
    for (const Record& record : store_->resumableRecords()) schedule(record.helperJobID);
}

void BridgeDurablePrintJobWorker::schedule(const std::string& helperJobID) {
    {
        MutexLock lock(scheduledLock_);
        if (!scheduledJobIDs_.insert(helperJobID).second) return;
    }
    enqueue(helperJobID, 0, SerialExecutor::Duration::zero());
}

void BridgeDurablePrintJobWorker::enqueue(const std::string& helperJobID, int retry, SerialExecutor::Duration delay,
                                          std::optional<std::string> unrecordedCUPSJobID) {
    queue_->postAfter(delay, [weakSelf = weak_from_this(), helperJobID, retry, unrecordedCUPSJobID = std::move(unrecordedCUPSJobID)] {
        if (const auto self = weakSelf.lock()) self->run(helperJobID, retry, unrecordedCUPSJobID);
    });
}

void BridgeDurablePrintJobWorker::run(const std::string& helperJobID, int retry, std::optional<std::string> unrecordedCUPSJobID) {
    Outcome outcome = Outcome::done;
    try {
        outcome = process(helperJobID, unrecordedCUPSJobID);
    } catch (...) {
        // process reports its failures itself; whatever escapes it must not keep the job scheduled.
    }
    if (outcome == Outcome::retryLater) {
        enqueue(helperJobID, retry + 1, retryPolicy_.delayBeforeRetry(retry + 1), std::move(unrecordedCUPSJobID));
        return;
    }
    MutexLock lock(scheduledLock_);
    scheduledJobIDs_.erase(helperJobID);
}

BridgeDurablePrintJobWorker::Outcome BridgeDurablePrintJobWorker::process(const std::string& helperJobID,
                                                                          std::optional<std::string>& unrecordedCUPSJobID) {
    const std::optional<Record> stored = store_->record(helperJobID);
    if (!stored) return Outcome::done;
    // Spooled, completed, failed and canceled jobs are final here: a repeated schedule does nothing.
    if (!stored->isResumable()) {
        cancelUnrecordedCUPSJob(*stored, unrecordedCUPSJobID);
        return Outcome::done;
    }

    std::optional<Record> submitting;
    try {
        submitting = store_->markSubmitting(helperJobID);
    } catch (...) {
        fail(helperJobID, std::current_exception());
        return Outcome::done;
    }
    // A cancel that came in meanwhile keeps the record canceled; nothing more reaches CUPS.
    if (!submitting || submitting->state != State::submitting) {
        if (submitting) cancelUnrecordedCUPSJob(*submitting, unrecordedCUPSJobID);
        return Outcome::done;
    }

    std::vector<PrintSystemPreparedDocument> documents;
    documents.reserve(submitting->documents.size());
    for (const Record::Document& document : submitting->documents) documents.push_back({document.filePath, document.documentFormat});

    PrintSystemSubmissionReceipt receipt;
    try {
        receipt = printSystem_->submitDocuments(submitting->queueName, documents, submitting->jobName, submitting->options,
                                               submitting->copies, true);
    } catch (...) {
        if (isTemporary(std::current_exception())) return Outcome::retryLater;
        fail(helperJobID, std::current_exception());
        return Outcome::done;
    }

    std::optional<Record> spooled;
    try {
        spooled = store_->markSpooled(helperJobID, receipt.jobID);
    } catch (...) {
        // CUPS has the job: it must never read failed, or the phone sends it again and it prints
        // twice. The record stays submitting, and the next hand-over gets the job of its name back;
        // a cancel meanwhile finds no CUPS job in the record, so the retry cancels this one.
        unrecordedCUPSJobID = receipt.jobID;
        return Outcome::retryLater;
    }
    if (!spooled) return Outcome::done;
    // The cancel came in while CUPS was taking the job: the new CUPS job goes too.
    if (cancelUnrecordedCUPSJob(*spooled, receipt.jobID)) return Outcome::done;
    jobTracker_->track(trackingValues(*spooled, receipt.jobID));
    return Outcome::done;
}

bool BridgeDurablePrintJobWorker::cancelUnrecordedCUPSJob(const Record& record, const std::optional<std::string>& cupsJobID) {
    if (record.state != State::canceled || !cupsJobID) return false;
    try {
        printSystem_->cancelJob(record.queueName, *cupsJobID, record.jobName);
    } catch (...) {
        // The record is canceled either way; CUPS may refuse a job it has finished already.
    }
    return true;
}

void BridgeDurablePrintJobWorker::fail(const std::string& helperJobID, const std::exception_ptr& failure) {
    try {
        store_->markFailed(helperJobID, describe(failure));
    } catch (...) {
        // The record stays as it was and is handed over again at the next start.
    }
    if (const std::optional<Record> record = store_->record(helperJobID))
        jobTracker_->update(record->queueName, helperJobID, BridgeJobState::failed, std::nullopt);
}

std::optional<Record> BridgeDurablePrintJobWorker::cancel(const std::string& helperJobID) {
    std::optional<Record> record = store_->markCanceled(helperJobID);
    // Unknown, or already completed or failed: nothing to cancel.
    if (!record || record->state != State::canceled) return record;
    if (record->cupsJobID) {
        try {
            printSystem_->cancelJob(record->queueName, *record->cupsJobID, record->jobName);
        } catch (...) {
            // The record is canceled either way; CUPS may have finished the job already.
        }
    }
    jobTracker_->update(record->queueName, helperJobID, BridgeJobState::failed, std::nullopt);
    return record;
}

} // namespace zephrin
