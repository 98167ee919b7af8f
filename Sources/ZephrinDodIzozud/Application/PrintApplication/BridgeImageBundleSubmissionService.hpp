// The phone's main road: an image bundle is checked against its queue, manifest, headers and validated
// ticket, staged, and answered by exactly one outcome: a dry run (nothing kept), the replay of the job
// already accepted for the same queue and submission identifier, or a new durable job (a record on
// disk, a tracked job, a hand-over to CUPS scheduled on the durable job worker, the printer's last use
// recorded). Also records the printer-usage entry of an accepted print.
//
// Idempotency is decided atomically by the durable store: the pages are staged in a folder of their
// own and moved into the job's folder only inside the store's create-if-absent, so of any number of
// identical submissions exactly one becomes the job and every other is answered with the replay, and
// no retry, replay or mismatching resubmission touches the files of a job already accepted.
//
// Holds only shared components; safe from any thread, several submissions at once. It takes no lock
// of its own; the stores it calls lock one after the other, never nested.
#pragma once

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeDurablePrintJobWorker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeImageBundleSubmissionContext.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeImageBundleSubmissionInput.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketResolver.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/CachedBridgeState.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationPrinterUsageStoring.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintSubmissionResult.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeSubmissionIdempotencyPolicy.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PrintSubmissionStagingStore.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zephrin {

// The ticket steps' result for one submission.
struct BridgeResolvedImageBundleSubmission {
    ResolvedBridgePrintTicket ticket;
    BridgeAppliedPrintTicket appliedTicket;
    BridgeSubmissionValidation validation;
};

class BridgeImageBundleSubmissionService {
public:
    struct Components {
        std::shared_ptr<BridgeQueueDirectory> directory;
        std::shared_ptr<const PrintQueueMonitor> monitor;
        std::shared_ptr<const BridgeTicketResolver> ticketResolver;
        std::shared_ptr<BridgeQualityCapabilitySnapshotCache> capabilitySnapshots;
        std::shared_ptr<const BridgeImageBundleSubmissionInput> submissionInput;
        std::shared_ptr<const PrintSubmissionStagingStore> stagingStore;
        std::shared_ptr<BridgeDurablePrintJobStore> durableJobStore;
        std::shared_ptr<BridgeDurablePrintJobWorker> durableJobWorker;
        std::shared_ptr<BridgeJobTracker> jobTracker;
        std::shared_ptr<PrintApplicationPrinterUsageStoring> printerUsageStore;
        std::shared_ptr<CachedBridgeState> cachedState;
    };

    static constexpr std::string_view acceptedMessage =
        "Mac 已耐久接收全部打印页面，手机现在可以退出；助手将在后台继续提交到本地打印队列。";
    static constexpr std::string_view dryRunMessage = "图片提交包 dry-run 校验通过，未提交到 CUPS 打印队列。";

    // helperID is the bridge's persistent identifier (part of the printer-usage key).
    // Requires: every component is not null.
    BridgeImageBundleSubmissionService(Components components, std::string helperID, PrintApplicationRuntime runtime,
                                       PrintApplicationSupport support);

    // The whole use case. Refusals in this order: queueNotFound; the readiness gate's (skipped when the
    // queue already holds a durable job of this submission); copies beyond the limit; the file
    // system's error for the staging folder; BridgeError for the body, pages and headers;
    // validationMismatch for an override the queue cannot honour; missingValidationSnapshot or
    // validationMismatch for the validation claim; then validationMismatch for a repeated identifier
    // with other content or ticket, or commandFailed when the job cannot be recorded. The submission's
    // staging folder never outlives the call.
    PrintSubmissionResult submitImageBundle(const PrintImageBundleSubmissionCommand& command) const;

    // Every check up to the staged pages and the confirmed claim; the staging folder is gone again
    // when it fails.
    BridgeImageBundleSubmissionContext makeImageBundleSubmissionContext(const PrintImageBundleSubmissionCommand& command) const;

    // The dry-run answer: "dry-run-" and 12 characters of the submission, the applied ticket with the
    // bundle's figures in its metadata. Keeps nothing.
    PrintSubmissionResult dryRunSubmissionResult(const BridgeImageBundleSubmissionContext& context) const;

    // The replay of the job already held for the queue and submission identifier (the durable record,
    // else the tracked job); none when there is none. Throws validationMismatch when its content or
    // resolved ticket differs.
    std::optional<PrintSubmissionResult> reusableSubmissionResultIfPresent(const BridgeImageBundleSubmissionContext& context) const;

    // The new durable job; the replay when an identical submission was accepted meanwhile. Throws
    // commandFailed when the record cannot be written, validationMismatch as the replay does.
    PrintSubmissionResult submitPreparedImageBundle(const BridgeImageBundleSubmissionContext& context) const;

    // Records that a print for the queue was accepted now; a failure becomes
    // "printer_usage_persist_failed" events and goes no further.
    void recordPrinterUsageIfNeeded(const std::string& queueName) const;

    // "bundleID", "pages", "payloadBytes" and "payloadFingerprint" of the submission's events.
    static std::map<std::string, std::string> imageBundleSubmissionFields(const BridgeImageBundleSubmissionContext& context);

private:
    void recordImageBundleSubmissionReceived(const PrintImageBundleSubmissionCommand& command) const;
    // The readiness gate, passed when the queue already holds a durable job of the submission (its
    // retry is answered as the replay, whatever the printer is doing).
    void requireReadyUnlessAccepted(const PrintImageBundleSubmissionCommand& command) const;
    BridgeResolvedImageBundleSubmission resolvedImageBundleSubmission(const PrintImageBundleSubmissionCommand& command) const;
    // The answer to a submission repeating the earlier job described by evidence, or its refusal.
    PrintSubmissionResult replayResult(const BridgeImageBundleSubmissionContext& context, const BridgeTrackedSubmissionEvidence& evidence) const;
    // The durable record of the context's new job in folder, stamped at.
    BridgeDurablePrintJobRecord makeRecord(const BridgeImageBundleSubmissionContext& context, const std::string& helperJobID,
                                           const std::string& jobName, const std::filesystem::path& folder,
                                           std::chrono::system_clock::time_point at) const;
    void recordSubmittedImageBundleJob(const BridgeImageBundleSubmissionContext& context, const std::string& jobName,
                                       const std::string& jobID) const;
    // The four events of an outcome under name.
    void recordOutcome(std::string_view name, PrintApplicationAuditEventName audit, const BridgeImageBundleSubmissionContext& context,
                       const std::optional<std::string>& jobID, const std::map<std::string, std::string>& fields) const;

    const Components components_;
    const std::string helperID_;
    const PrintApplicationRuntime runtime_;
    const PrintApplicationSupport support_;
};

} // namespace zephrin
