/*
 * Answers the four print-task interop requests by combining the upload custody store, the durable
 * job store, the worker and the service's callbacks. validate and submit apply the same ticket
 * checks: allowed queue, colour intent, known orientation and resolvable extensions. validate
 * turns every failure into one stable reason, while submit throws. submit builds the CUPS options,
 * creates the durable record only when none exists for the unit's job, marks the upload submitted
 * and schedules the worker. status and cancel reach the job from the remote reference through the
 * custody store, settle it against CUPS and map its state into the reply.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgePrintTaskInteropCoordinator.hpp"

#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"
#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgePrintTaskControlledExtensionAdapter.hpp"

#include <algorithm>
#include <cmath>

namespace zephrin {

namespace {

namespace Contract = AppHelperPrintSubmissionContract;
namespace Reason = BridgePrintTaskStableReason;
using State = BridgeDurablePrintJobRecord::State;

// The only colour intent accepted; submit also writes it as the print-color-mode value.
constexpr std::string_view colorIntent = "color";
constexpr std::string_view orientationOption = "orientation-requested";
constexpr std::string_view colorModeOption = "print-color-mode";
// Both constants are sent unchanged in every submission and status reply; confidence also goes
// into every cancellation reply.
constexpr std::uint64_t sourceSequence = 1;
constexpr std::uint8_t confidence = 3;

std::vector<std::string> reasons(std::string_view reason) { return {std::string(reason)}; }

} // namespace

BridgePrintTaskInteropCoordinator::BridgePrintTaskInteropCoordinator(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

BridgePrintTaskInteropCoordinator::Orientation BridgePrintTaskInteropCoordinator::orientation(std::string_view text) {
    struct Entry {
        std::string_view text;
        std::string_view ippValue;
    };
    // The IPP enumeration values of orientation-requested.
    static constexpr Entry entries[] = {{"portrait", "3"}, {"landscape", "4"}, {"reverse-landscape", "5"}, {"reverse-portrait", "6"}};
    // auto is known but gives no IPP value, so submit removes any orientation option instead of
    // setting one.
    if (text == "auto") return {true, std::nullopt};
    for (const Entry& entry : entries)
        if (text == entry.text) return {true, std::string(entry.ippValue)};
    // Comparisons are exact, so any text not in the table, including a case variant such as
    // Portrait, is unknown.
    return {false, std::nullopt};
}

std::string BridgePrintTaskInteropCoordinator::jobName(std::string_view helperJobID) {
    return BridgeJobIdentity::taggedJobName(jobNamePrefix, helperJobID);
}

std::int64_t BridgePrintTaskInteropCoordinator::millisecondsSince1970(std::chrono::system_clock::time_point time) {
    // Converts to fractional milliseconds before rounding, so a time 1.5 ms after the epoch gives
    // 2 and one 1.4 ms after gives 1.
    return std::llround(std::chrono::duration<double, std::milli>(time.time_since_epoch()).count());
}

// A fresh random UUID in lowercase for each reply, drawn from the injected random source.
std::string BridgePrintTaskInteropCoordinator::evidenceID() const { return UUID::random(dependencies_.random).lowercaseString(); }

std::int64_t BridgePrintTaskInteropCoordinator::nowMilliseconds() const { return millisecondsSince1970(dependencies_.now()); }

Contract::ValidationResponse BridgePrintTaskInteropCoordinator::validate(const Contract::ValidateUnitRequest& request) const {
    const ExecutionTicket& ticket = request.ticket;
    // Starts refused with no reasons; each branch below sets the reasons, and only the ticket
    // verdict can accept it.
    Contract::ValidationResponse response{Contract::schemaVersion, request.identity, evidenceID(), request.capabilityRevision, false, {}, 0};
    // A refusal stays valid only until the moment of validation; only the ticket verdict replaces
    // this time.
    std::chrono::system_clock::time_point validUntil = dependencies_.now();
    // The checks run in this order and stop at the first failure, so a ticket on a disallowed
    // queue reports queueUnavailable even when its colour intent is also wrong.
    if (!dependencies_.isQueueAllowed(ticket.queueReference)) {
        response.stableReasons = reasons(Reason::queueUnavailable);
    } else if (ticket.colorIntent != colorIntent) {
        response.stableReasons = reasons(Reason::colorIntentUnsupported);
    } else if (!orientation(ticket.orientation).isKnown) {
        response.stableReasons = reasons(Reason::ticketValidationFailed);
    } else {
        // Extension resolution runs before the print application is asked, so a bad extension
        // never reaches validateTicket.
        try {
            const BridgePrintTaskOptions overrides = BridgePrintTaskControlledExtensionAdapter::resolve(ticket.controlledExtensions);
            const BridgePrintTaskTicketValidation verdict =
                dependencies_.validateTicket(ticket, overrides, request.identity.submissionID);
            response.accepted = verdict.accepted;
            response.stableReasons = verdict.reasons;
            validUntil = verdict.validUntil;
        } catch (const BridgePrintTaskControlledExtensionError& error) {
            const bool unsupported = error.code() == BridgePrintTaskControlledExtensionError::Code::unsupportedRequiredExtension;
            // Only an unknown required extension has its own reason; a conflicting option or a bad
            // payload reads as a failed ticket validation.
            response.stableReasons = reasons(unsupported ? Reason::requiredExtensionUnsupported : Reason::ticketValidationFailed);
        } catch (...) {
            // Covers the extensions' ContractError and anything validateTicket throws.
            response.stableReasons = reasons(Reason::ticketValidationFailed);
        }
    }
    response.validUntilMilliseconds = millisecondsSince1970(validUntil);
    return response;
}

Contract::SubmissionResponse BridgePrintTaskInteropCoordinator::submit(const Contract::SubmitUnitRequest& request) const {
    const BridgePrintTaskUploadCustodyStore::Record unit = dependencies_.uploads->record(request.opaqueUploadReference, request.identity);
    const ExecutionTicket& ticket = unit.metadata.ticket;
    // The request's digest and byte count must match those recorded at upload, so only the
    // artifact that was uploaded can be submitted.
    if (unit.metadata.artifactDigest != request.artifactDigest || unit.metadata.artifactByteCount != request.artifactByteCount ||
        !dependencies_.isQueueAllowed(ticket.queueReference))
        throw BridgeError(BridgeError::Case::invalidRequest);
    // Extensions resolve before the colour and orientation checks, so an extension error is thrown
    // ahead of invalidRequest.
    const BridgePrintTaskOptions overrides = BridgePrintTaskControlledExtensionAdapter::resolve(ticket.controlledExtensions);
    const Orientation requestedOrientation = orientation(ticket.orientation);
    if (ticket.colorIntent != colorIntent || !requestedOrientation.isKnown) throw BridgeError(BridgeError::Case::invalidRequest);

    BridgePrintTaskOptions options = dependencies_.resolveTicketOptions(ticket, overrides);
    // The ticket's orientation overrides whatever resolveTicketOptions gave, and auto removes the
    // option entirely.
    if (requestedOrientation.ippValue)
        options.insert_or_assign(std::string(orientationOption), *requestedOrientation.ippValue);
    else
        options.erase(std::string(orientationOption));
    // Always color here, since the check above refused every other intent.
    options.insert_or_assign(std::string(colorModeOption), ticket.colorIntent);

    // The store's create-if-absent is the one check of a repeated submission: concurrent first
    // submissions of a unit write one record, and a later one leaves the job as it is.
    dependencies_.durableJobs->createIfAbsent(unit.helperJobID, [&](std::chrono::system_clock::time_point now) {
        return makeDurableRecord(unit, options, now);
    });
    // A repeated submission also reaches these two calls, so the upload is marked and the job
    // scheduled again even though the record was left as it was.
    dependencies_.uploads->markSubmitted(unit.uploadReference);
    dependencies_.worker->schedule(unit.helperJobID);
    // The reply reports accepted for a first and a repeated submission alike and carries the
    // unit's helper job identifier.
    return Contract::SubmissionResponse{Contract::schemaVersion,
                                        request.identity,
                                        evidenceID(),
                                        sourceSequence,
                                        nowMilliseconds(),
                                        confidence,
                                        Contract::SubmissionDisposition::accepted,
                                        unit.helperJobID,
                                        {}};
}

BridgePrintTaskInteropCoordinator::DurableRecord BridgePrintTaskInteropCoordinator::makeDurableRecord(
    const BridgePrintTaskUploadCustodyStore::Record& unit, const BridgePrintTaskOptions& options, std::chrono::system_clock::time_point now) {
    const Contract::UploadUnitMetadata& metadata = unit.metadata;
    const ExecutionTicket& ticket = metadata.ticket;
    DurableRecord record;
    record.helperJobID = unit.helperJobID;
    record.submissionID = metadata.identity.submissionID;
    record.stagingDirectoryPath = unit.directoryPath;
    record.queueName = ticket.queueReference;
    record.jobName = jobName(unit.helperJobID);
    // One document at index 0, the uploaded file, always typed as PDF.
    record.documents = {{0, unit.filePath, std::string(Contract::pdfMediaType)}};
    record.options = options;
    // A ticket with zero or negative copies prints one copy.
    record.copies = std::max<std::int64_t>(1, ticket.copies);
    record.photoCount = 1;
    record.paperSize = ticket.paperSize;
    record.paperType = ticket.paperType;
    record.printQuality = ticket.printQuality;
    record.usesBorderlessMedia = ticket.usesBorderlessMedia;
    record.configVersion = std::string(BridgePrintTaskTicketing::configVersion);
    record.payloadBytes = metadata.artifactByteCount;
    record.payloadFingerprint = metadata.artifactDigest;
    record.validationID = metadata.identity.executionUnitID;
    record.requestedTicketHash = metadata.artifactDigest;
    record.resolvedTicketHash = metadata.artifactDigest;
    // Both times come from the store's create callback, so the record is stamped when it is
    // written rather than when the request arrived.
    record.createdAt = now;
    record.updatedAt = now;
    record.state = State::accepted;
    return record;
}

std::optional<BridgePrintTaskInteropCoordinator::DurableRecord> BridgePrintTaskInteropCoordinator::durableRecord(
    const std::optional<std::string>& remoteReference, const Contract::UnitIdentity& identity) const {
    // A request without a remote reference has no job to look up.
    if (!remoteReference) return std::nullopt;
    try {
        const auto unit = dependencies_.uploads->recordForRemoteReference(*remoteReference, identity);
        return dependencies_.durableJobs->record(unit.helperJobID);
    } catch (...) {
        return std::nullopt;
    }
}

Contract::StatusResponse BridgePrintTaskInteropCoordinator::status(const Contract::StatusRequest& request) const {
    // Starts at outcomeUnknown with no reasons and a zero observation time, which is filled in at
    // the end.
    Contract::StatusResponse response{Contract::schemaVersion, request.identity, evidenceID(), sourceSequence, 0, confidence,
                                      Contract::ExecutionPhase::outcomeUnknown, std::nullopt, {}};
    const std::optional<DurableRecord> found = durableRecord(request.opaqueRemoteReference, request.identity);
    if (!found) {
        response.stableReasons = reasons(Reason::referenceNotConfirmed);
    } else {
        // The phase comes from the settled state, not the stored one, so a spooled job that CUPS
        // has already finished reports that outcome.
        switch (dependencies_.settleSpooledJob(*found).state) {
        case State::accepted:
        case State::submitting:
        // Every state before an outcome reads as queued, including a job already spooled to CUPS.
        case State::spooled: response.phase = Contract::ExecutionPhase::queued; break;
        case State::completed: response.phase = Contract::ExecutionPhase::completed; break;
        case State::failed:
            response.phase = Contract::ExecutionPhase::failed;
            response.stableReasons = reasons(Reason::executionFailed);
            break;
        case State::canceled: response.phase = Contract::ExecutionPhase::canceled; break;
        }
    }
    response.observedAtMilliseconds = nowMilliseconds();
    return response;
}

Contract::CancellationResponse BridgePrintTaskInteropCoordinator::cancel(const Contract::CancelRequest& request) const {
    // Starts as outcomeUnknown with cancelUnknown; that answer stays when no record is found or
    // the worker's cancel throws.
    Contract::CancellationResponse response{Contract::schemaVersion, request.identity, evidenceID(), 0, confidence,
                                            Contract::CancellationDisposition::outcomeUnknown, reasons(Reason::cancelUnknown)};
    if (const std::optional<DurableRecord> held = durableRecord(request.opaqueRemoteReference, request.identity)) {
        // A spooled job that CUPS has already printed is over: it is not reported canceled.
        const DurableRecord found = dependencies_.settleSpooledJob(*held);
        // Only a job that is resumable or still spooled after settling is handed to the worker;
        // any other is answered as already terminal.
        if (!found.isResumable() && found.state != State::spooled) {
            response.disposition = Contract::CancellationDisposition::rejected;
            response.stableReasons = reasons(Reason::alreadyTerminal);
        } else {
            try {
                const std::optional<DurableRecord> canceled = dependencies_.worker->cancel(found.helperJobID);
                if (!canceled) {
                    // The worker no longer knows the job, so the outcome stays unknown with a
                    // not-found reason.
                    response.stableReasons = reasons(Reason::remoteReferenceNotFound);
                } else if (canceled->state == State::canceled) {
                    response.disposition = Contract::CancellationDisposition::confirmed;
                    // A confirmed cancellation carries no reason.
                    response.stableReasons.clear();
                } else {
                    // The job ended before the cancel reached it: it is answered as it really ended.
                    response.disposition = Contract::CancellationDisposition::rejected;
                    response.stableReasons = reasons(Reason::alreadyTerminal);
                }
            } catch (...) {
                // The answer already says the outcome is unknown.
            }
        }
    }
    // Taken after the work above, so the time covers the settlement and any cancellation.
    response.observedAtMilliseconds = nowMilliseconds();
    return response;
}

} // namespace zephrin
