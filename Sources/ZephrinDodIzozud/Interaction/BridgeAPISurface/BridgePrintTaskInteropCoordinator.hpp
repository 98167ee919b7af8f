// The work behind the print-task protocol's validate, submit, status and cancel routes: validates one
// unit's ticket against its queue, turns an uploaded unit into a durable print job (once, however
// often the phone submits it), and reports or cancels that job. It owns no storage: units are in the
// upload custody store, jobs in the durable job store, and the worker hands them to CUPS; what needs
// the print application comes through callbacks that the service binds.
//
// Built once by the service and kept; safe from any thread, several calls at once, also for one unit:
// it has no lock of its own and uses the custody store and the durable store one after the other,
// never one inside the other. validate, status and cancel never fail: every refusal and every inner
// error becomes a reply with stable reasons. submit fails as its comment says.
#pragma once

#include "ZephrinBridgeShared/Interop/CancelRequest.hpp"
#include "ZephrinBridgeShared/Interop/CancellationResponse.hpp"
#include "ZephrinBridgeShared/Interop/StatusRequest.hpp"
#include "ZephrinBridgeShared/Interop/StatusResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmissionResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmitUnitRequest.hpp"
#include "ZephrinBridgeShared/Interop/ValidateUnitRequest.hpp"
#include "ZephrinBridgeShared/Interop/ValidationResponse.hpp"
#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/SecureRandom.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeDurablePrintJobWorker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgePrintTaskTicketing.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePrintTaskUploadCustodyStore.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

// The stable reasons the coordinator puts into its replies; a reply carries at most one.
namespace BridgePrintTaskStableReason {
inline constexpr std::string_view queueUnavailable = "helper.queue-unavailable";
inline constexpr std::string_view colorIntentUnsupported = "helper.color-intent-unsupported";
inline constexpr std::string_view requiredExtensionUnsupported = "helper.required-extension-unsupported";
inline constexpr std::string_view ticketValidationFailed = "helper.ticket-validation-failed";
inline constexpr std::string_view executionFailed = "helper.execution.failed";
inline constexpr std::string_view referenceNotConfirmed = "helper.interop.identity-or-reference-not-confirmed";
inline constexpr std::string_view alreadyTerminal = "helper.execution.already-terminal";
inline constexpr std::string_view remoteReferenceNotFound = "helper.interop.remote-reference-not-found";
inline constexpr std::string_view cancelUnknown = "helper.execution.cancel-unknown";
} // namespace BridgePrintTaskStableReason

class BridgePrintTaskInteropCoordinator {
public:
    using ExecutionTicket = AppHelperPrintSubmissionContract::ExecutionTicket;
    using DurableRecord = BridgeDurablePrintJobRecord;

    // What the service gives the coordinator. Every callback may be called from any thread.
    struct Dependencies {
        std::shared_ptr<BridgePrintTaskUploadCustodyStore> uploads;
        std::shared_ptr<BridgeDurablePrintJobStore> durableJobs;
        std::shared_ptr<BridgeDurablePrintJobWorker> worker;
        // True when the service resolved a queue of exactly this name; false once it is gone.
        std::function<bool(const std::string& queueName)> isQueueAllowed;
        // The ticket's CUPS options on its queue with the overrides applied
        // (BridgePrintTaskTicketing::resolveOptions); may throw.
        std::function<BridgePrintTaskOptions(const ExecutionTicket&, const BridgePrintTaskOptions& overrides)> resolveTicketOptions;
        // CUPS's verdict on the ticket through the print application (BridgePrintTaskTicketing::validate);
        // may throw.
        std::function<BridgePrintTaskTicketValidation(const ExecutionTicket&, const BridgePrintTaskOptions& overrides,
                                                      const std::string& submissionID)>
            validateTicket;
        // The durable record as CUPS now knows it, a job CUPS will not print included
        // (BridgeSpooledJobCompletion::outcome, whose settlement the image-bundle job status shares);
        // never throws.
        std::function<DurableRecord(const DurableRecord&)> settleSpooledJob;
        WallClock now;
        // Makes the evidence identifiers.
        RandomSource random = systemRandomSource();
    };

    // The job name of every unit: "Zephrin", then the CUPS client's job tag.
    static constexpr std::string_view jobNamePrefix = "Zephrin";

    // Requires: the three components and every callback are set.
    explicit BridgePrintTaskInteropCoordinator(Dependencies dependencies);

    // The print-task checks of a ticket's orientation: the IPP "orientation-requested" value of
    // "portrait", "landscape", "reverse-landscape" and "reverse-portrait", none for "auto" (the
    // printer decides), and false for any other text, which a printer would refuse.
    struct Orientation {
        bool isKnown = false;
        std::optional<std::string> ippValue;
    };
    static Orientation orientation(std::string_view text);

    // The job name of a unit whose job is helperJobID: "Zephrin [ZR-" and the 16 hexadecimal digits of
    // the identifier's 64-bit FNV-1a hash, then "]"; unique per unit and the same after a restart.
    static std::string jobName(std::string_view helperJobID);

    // A time as the interop messages carry it: milliseconds since 1970, rounded to the nearest, halves
    // away from zero.
    static std::int64_t millisecondsSince1970(std::chrono::system_clock::time_point time);

    // The custody store the upload route publishes to.
    BridgePrintTaskUploadCustodyStore& uploads() const { return *dependencies_.uploads; }

    // Accepted when the queue is the service's, the colour intent is "color", the orientation is
    // known, the extensions resolve and the print application accepts the ticket; otherwise not
    // accepted with one stable reason. Valid until the print application's expiry, or now when refused.
    AppHelperPrintSubmissionContract::ValidationResponse validate(const AppHelperPrintSubmissionContract::ValidateUnitRequest& request) const;

    // Makes the unit's durable job once and schedules it; a repeated submission of the unit answers the
    // same job unchanged. Throws the custody store's expired or identityMismatch;
    // BridgeError::invalidRequest when the digest or byte count differs from the upload's, the queue is
    // not the service's, or the colour intent or orientation cannot be printed; the extensions' errors;
    // what resolveTicketOptions throws; the durable record's write error; markSubmitted's error.
    AppHelperPrintSubmissionContract::SubmissionResponse submit(const AppHelperPrintSubmissionContract::SubmitUnitRequest& request) const;

    // The phase of the unit's job, a spooled job settled against CUPS first: failed once CUPS aborted
    // it or stopped it for its document, canceled once it was cancelled in CUPS.
    AppHelperPrintSubmissionContract::StatusResponse status(const AppHelperPrintSubmissionContract::StatusRequest& request) const;

    // Cancels the unit's job unless it is already over.
    AppHelperPrintSubmissionContract::CancellationResponse cancel(const AppHelperPrintSubmissionContract::CancelRequest& request) const;

private:
    // The durable record that the reference and identity lead to; none when they lead to none.
    std::optional<DurableRecord> durableRecord(const std::optional<std::string>& remoteReference,
                                               const AppHelperPrintSubmissionContract::UnitIdentity& identity) const;
    // The record of a first submission, built from the unit's custody record.
    static DurableRecord makeDurableRecord(const BridgePrintTaskUploadCustodyStore::Record& unit, const BridgePrintTaskOptions& options,
                                           std::chrono::system_clock::time_point now);
    std::string evidenceID() const;
    std::int64_t nowMilliseconds() const;

    Dependencies dependencies_;
};

} // namespace zephrin
