// Ticket resolution and validation: turns a phone's print request for one queue into the exact ticket
// the service will apply to CUPS, has CUPS validate it (or reuses an equal validation of the last 300
// seconds), and answers with the applied ticket, two hashes and a validation identifier that bind the
// later submission to it. The same resolution serves the submission pipeline, whose claim check is
// here too, and the rebuild of cached validations after a queue's capability changed.
//
// Every ticket path resolves through resolveTicket and hashes through requestedTicketValues and
// appliedTicketValues, so a validated submission recomputes exactly the hashes it was given. Holds only
// shared components; safe from any thread. No lock is held while CUPS or a PPD is read.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQualityCapabilitySnapshotCache.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQueueDirectory.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketShaper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketValidation.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketValidationCache.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationCommands.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationRuntime.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQueueMonitor.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

// One intent's ticket shaped and hashed against a capability snapshot.
struct BridgeTicketResolution {
    BridgeQualityCapabilitySnapshotResult capability;
    ResolvedBridgePrintTicket adjustedTicket;
    BridgeAppliedPrintTicket appliedTicket;
    std::map<std::string, std::string> requestedValues;
    std::map<std::string, std::string> appliedValues;
    std::string requestedTicketHash;
    std::string resolvedTicketHash;
};

class BridgeTicketResolver {
public:
    struct Components {
        std::shared_ptr<BridgeQueueDirectory> directory;
        std::shared_ptr<const PrintQueueMonitor> monitor;
        std::shared_ptr<BridgeQualityCapabilitySnapshotCache> capabilitySnapshots;
        std::shared_ptr<BridgeTicketValidationCache> ticketValidationCache;
        std::shared_ptr<const BridgeTicketShaper> shaper;
        std::shared_ptr<PrintSystemPort> printSystem;
    };

    static constexpr std::chrono::seconds validationLifetime{300};

    // Requires: every component is not null; maxCopiesPerJob >= 1 (the runtime defaults' limit).
    BridgeTicketResolver(Components components, std::int64_t maxCopiesPerJob, PrintApplicationRuntime runtime,
                         PrintApplicationSupport support);

    // The resolve-ticket use case. Throws PrintApplicationError: queueNotFound for a queue outside the
    // directory, the readiness gate's refusal, validationMismatch for an override the queue cannot
    // honour, cupsValidateJobFailed when the copies exceed the limit or CUPS refuses. Records
    // "ticket_validation_accepted" on success only.
    BridgeTicketValidation validateTicket(const PrintTicketValidationCommand& command) const;

    // Refuses copies beyond the limit the CUPS client accepts, the same way for every path: throws
    // PrintApplicationError cupsValidateJobFailed.
    void requireCopiesWithinLimit(std::int64_t copies) const;

    // The intent's ticket on the queue's current capability snapshot (no forced refresh).
    BridgeTicketResolution resolveTicket(const PrintApplicationTicketIntent& intent) const;

    // The intent's ticket on the snapshot: translation, bridge ticket, overrides (may throw
    // validationMismatch), scaling adjustment, applied ticket, both value maps and both hashes.
    BridgeTicketResolution resolveTicket(const PrintApplicationTicketIntent& intent,
                                         const BridgeQualityCapabilitySnapshotResult& capability) const;

    // Has CUPS validate the ticket for the queue (copies raised to 1) and answers the validation payload:
    // operation, printer address, document format, copies, "passed", CUPS's status text and one
    // "option.<name>" entry per option. Throws PrintApplicationError cupsValidateJobFailed on any failure.
    std::map<std::string, std::string> validateCUPSJob(const std::string& queueName, const ResolvedBridgePrintTicket& ticket,
                                                       std::int64_t copies, const std::string& documentFormat) const;

    // Drops and redoes the queue's still-valid cached validations when a forced capability refresh
    // changed its fingerprint; nothing when there was no previous fingerprint or it is unchanged. A
    // validation that cannot be redone is left out and recorded. Never fails.
    BridgeTicketValidationCacheRefreshResult rebuildTicketValidationCacheIfNeeded(
        const std::string& queueName, const std::optional<std::string>& previousFingerprint, const std::string& refreshedFingerprint,
        const std::vector<BridgeTicketValidationCache::Entry>& cachedEntries) const;

    // The capability refresh of one queue: its valid cached validations, a forced snapshot rebuild,
    // then the rebuild of those validations. Never fails.
    BridgeTicketValidationCacheRefreshResult refreshCapabilityAndTicketCache(const std::string& queueName) const;

    // "ipp://localhost/printers/" and the queue name percent-encoded as a URL path segment.
    static std::string cupsPrinterURI(const std::string& queueName);

    // The phone's request as hashed text values: queue, paper, quality, copies (at least 1), the two
    // flags as "1"/"0", placement, the adjusted ticket's "print-scaling" when set, and one
    // "expert_option.<name>" per override. The one builder of these values for every ticket path.
    static std::map<std::string, std::string> requestedTicketValues(const PrintApplicationTicketIntent& intent,
                                                                    const ResolvedBridgePrintTicket& adjustedTicket);

    // The applied ticket's flattened values with "copy_count" (at least 1).
    static std::map<std::string, std::string> appliedTicketValues(const BridgeAppliedPrintTicket& appliedTicket, std::int64_t copies);

    // "sha256:" and the hash of the values' "key=value" lines in key order.
    static std::string ticketHash(const std::map<std::string, std::string>& values);

    // The hash of queue, both hashes, the submission identifier (empty when absent) and the 300-second
    // time bucket of at.
    static std::string validationIdentifier(const std::string& queueName, const std::string& requestedTicketHash,
                                            const std::string& resolvedTicketHash, const std::optional<std::string>& submissionID,
                                            std::chrono::system_clock::time_point at);

    // The claim check of a submission against the values it recomputed. None when validation is not
    // required and the claim is empty. Throws PrintApplicationError missingValidationSnapshot when the
    // submission, validation or either hash is missing or empty, validationMismatch when the claim's
    // validation submission differs from its submission or a hash differs, missingQueueHeader for an
    // empty queue name.
    static std::optional<BridgeSubmissionValidation> validateSubmissionTicket(const PrintSubmissionValidationClaim& claim,
                                                                              const std::string& queueName,
                                                                              const std::map<std::string, std::string>& requestedValues,
                                                                              const std::map<std::string, std::string>& appliedValues,
                                                                              bool requiresValidation);

private:
    // Redoes one cached validation against the current snapshot and stores it. Throws what the
    // resolution or CUPS throws.
    void rebuildCachedTicketValidation(const CachedBridgeTicketValidationInput& input) const;
    void recordTicketValidationCacheRebuildFailed(const std::string& queueName, const CachedBridgeTicketValidationInput& input,
                                                  const std::string& failure) const;

    const Components components_;
    const std::int64_t maxCopiesPerJob_;
    const PrintApplicationRuntime runtime_;
    const PrintApplicationSupport support_;
};

} // namespace zephrin
