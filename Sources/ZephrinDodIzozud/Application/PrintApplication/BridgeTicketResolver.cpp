/*
 * Turns a print request into the CUPS ticket the bridge would send, and has CUPS validate that
 * ticket, caching the validations. validateTicket checks the queue, its readiness and the copy
 * limit, then resolveTicket takes the queue's capability snapshot, translates the quality intent,
 * shapes and adjusts the CUPS options, and hashes both the requested and the applied values. The
 * capability fingerprint and those values key the validation cache, and only a cache miss calls
 * CUPS. refreshCapabilityAndTicketCache forces a new snapshot and, if its fingerprint changed,
 * drops the queue's validations and rebuilds each one from its stored input.
 * validateSubmissionTicket compares a submission's claimed hashes with hashes of the values it is
 * given.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketResolver.hpp"

#include "ZephrinBridgeCore/PrintQualityControl/BridgeTicketHashing.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketTranslator.hpp"
#include "ZephrinBridgeCore/PrintSystem/CUPS/CUPSOptionKey.hpp"
#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinCUPSKit/ZRCUPSClient.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeCUPSOptionMapper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"

#include <algorithm>

namespace zephrin {

namespace {

namespace TicketKey = BridgeAPIConstants::TicketValueKey;
namespace Payload = BridgeAPIConstants::CUPSPayload;
namespace Flag = BridgeAPIConstants::Flag;
using Code = PrintApplicationErrorCode;

constexpr std::string_view acceptedMessage = "Lumeko助手已验证本次打印参数。";
constexpr std::string_view cupsFailurePrefix = "Lumeko助手验证打印参数失败：";
// Validation identifiers use 300-second buckets. For example, times 600 through 899 seconds since
// the epoch all fall in bucket 2.
constexpr std::int64_t timeBucketSeconds = 300;

std::string decimal(std::int64_t value) { return std::to_string(value); }

// Copy counts below 1 are written as 1. For example, 0 gives "1" and 3 gives "3".
std::string atLeastOne(std::int64_t copies) { return decimal(std::max<std::int64_t>(1, copies)); }

// The failure of a CUPS validation, with CUPS's own description.
PrintApplicationError cupsValidationFailure(const std::string& description, std::exception_ptr cause) {
    // CUPS's description appears after the prefix in the message and is also passed on its own,
    // together with the cause.
    return PrintApplicationError(Code::cupsValidateJobFailed, std::string(cupsFailurePrefix) + description, description, std::move(cause));
}

// The quality intent of a print request: its paper, quality and borderless wish, filled to fill the
// page in the orientation of the image.
PrintQualityIntent qualityIntent(const PrintApplicationTicketIntent& intent) {
    // Fit mode and orientation always come from the domain defaults, never from the request.
    return PrintQualityIntent{intent.paperSize, intent.paperType, intent.printQuality, intent.usesBorderlessMedia,
                              std::string(PrintQualityDomainDefaults::fitMode), std::string(PrintQualityDomainDefaults::paperOrientation)};
}

// The print request that a cached validation was made for.
PrintApplicationTicketIntent intentOf(const CachedBridgeTicketValidationInput& input) {
    // Rebuilds a request from a stored input. Fields the input does not hold, such as
    // submissionID, stay at their defaults.
    PrintApplicationTicketIntent intent;
    intent.queueName = input.queueName;
    intent.paperSize = input.paperSize;
    intent.paperType = input.paperType;
    intent.printQuality = input.printQuality;
    intent.copies = input.copies;
    intent.usesBorderlessMedia = input.usesBorderlessMedia;
    intent.requiresPhysicalPageScaling = input.requiresPhysicalPageScaling;
    intent.contentPlacement = input.contentPlacement;
    intent.documentFormat = input.documentFormat;
    intent.optionOverrides = input.optionOverrides;
    return intent;
}

CachedBridgeTicketValidationInput refreshInputOf(const PrintApplicationTicketIntent& intent) {
    // This is the reverse of intentOf: it keeps exactly the fields needed to resolve and validate
    // the ticket again when the cache is rebuilt.
    return CachedBridgeTicketValidationInput{intent.queueName, intent.paperSize, intent.paperType, intent.printQuality,
                                             intent.copies, intent.usesBorderlessMedia, intent.requiresPhysicalPageScaling,
                                             intent.contentPlacement, intent.optionOverrides, intent.documentFormat};
}

// The value of the map under key, or none.
std::optional<std::string> optionValue(const std::map<std::string, std::string>& options, std::string_view key) {
    // The key is converted to std::string because the map's comparator does not accept a
    // string_view.
    const auto found = options.find(std::string(key));
    if (found == options.end()) return std::nullopt;
    return found->second;
}

// True when the optional text is absent or empty.
bool isMissing(const std::optional<std::string>& text) { return !text || text->empty(); }

} // namespace

BridgeTicketResolver::BridgeTicketResolver(Components components, std::int64_t maxCopiesPerJob, PrintApplicationRuntime runtime,
                                           PrintApplicationSupport support)
    : components_(std::move(components)), maxCopiesPerJob_(maxCopiesPerJob), runtime_(std::move(runtime)), support_(std::move(support)) {}

BridgeTicketValidation BridgeTicketResolver::validateTicket(const PrintTicketValidationCommand& command) const {
    const PrintApplicationTicketIntent& intent = command.intent;
    // The checks run in order and each throws: the queue must be known to the directory, then
    // ready for submission, then within the copy limit. All of them run before any capability or
    // CUPS call.
    if (!components_.directory->queue(intent.queueName)) throw PrintApplicationError::queueNotFound(intent.queueName);
    components_.monitor->assertQueueReadyForSubmit(intent.queueName);
    requireCopiesWithinLimit(intent.copies);

    const BridgeTicketResolution resolution = resolveTicket(intent);
    // One moment is used for the identifier, the cache lookup, the stored timestamp and the
    // expiry, so all four agree.
    const auto moment = runtime_.now();
    const std::string validationID = validationIdentifier(intent.queueName, resolution.requestedTicketHash,
                                                          resolution.resolvedTicketHash, intent.submissionID, moment);
    // The key includes the capability fingerprint, so once the capability changes, older
    // validations can no longer match.
    const BridgeTicketValidationCacheKey key = BridgeTicketValidationCacheKey::make(
        intent.queueName, resolution.capability.fingerprint, intent.documentFormat, resolution.requestedValues, resolution.appliedValues);

    CachedBridgeTicketValidation validation;
    // The status stays "hit" unless the else branch builds a new validation.
    std::string cacheStatus = "hit";
    if (auto cached = components_.ticketValidationCache->cachedValue(key, moment)) {
        validation = std::move(*cached);
    } else {
        // CUPS is asked while the entry is being built. If validateCUPSJob throws, nothing is
        // stored and the error reaches the caller.
        validation = CachedBridgeTicketValidation{refreshInputOf(intent),
                                                  resolution.requestedTicketHash,
                                                  resolution.resolvedTicketHash,
                                                  resolution.appliedTicket,
                                                  resolution.appliedValues,
                                                  validateCUPSJob(intent.queueName, resolution.adjustedTicket, intent.copies,
                                                                  intent.documentFormat),
                                                  moment};
        components_.ticketValidationCache->store(validation, key);
        cacheStatus = "miss";
    }

    // The acceptance is logged on a hit and on a miss alike, with both the capability and the
    // ticket cache status.
    support_.record(PrintApplicationLogLevel::info, "ticket_validation_accepted",
                    {.queueName = intent.queueName, .submissionID = intent.submissionID}, std::nullopt,
                    {{"paperSize", intent.paperSize},
                     {"paperType", intent.paperType},
                     {"copies", decimal(intent.copies)},
                     {"resolvedTicketHash", validation.resolvedTicketHash},
                     {"capabilityCacheStatus", resolution.capability.cacheStatus},
                     {"ticketValidationCacheStatus", cacheStatus}},
                    PrintApplicationAuditEventName::ticketValidationAccepted);

    // The identifier and the expiry are computed fresh on every call. The hashes, the applied
    // ticket and the CUPS result come from the cached or newly built validation.
    return BridgeTicketValidation{validationID,
                                  validation.requestedTicketHash,
                                  validation.resolvedTicketHash,
                                  true,
                                  std::string(acceptedMessage),
                                  std::nullopt,
                                  moment + validationLifetime,
                                  std::move(validation.appliedTicket),
                                  std::move(validation.appliedTicketStringValues),
                                  std::move(validation.cupsValidation)};
}

void BridgeTicketResolver::requireCopiesWithinLimit(std::int64_t copies) const {
    // Copies below 1 count as 1, so zero or negative copies pass. With a limit of 10, 10 passes
    // and 11 throws a CUPS validation failure that has no cause.
    if (std::max<std::int64_t>(1, copies) <= maxCopiesPerJob_) return;
    throw cupsValidationFailure("Copies must be between 1 and " + decimal(maxCopiesPerJob_) + ".", nullptr);
}

BridgeTicketResolution BridgeTicketResolver::resolveTicket(const PrintApplicationTicketIntent& intent) const {
    // No refresh is forced here, so the ticket may be resolved against a snapshot up to 600
    // seconds old.
    return resolveTicket(intent, components_.capabilitySnapshots->printerCapabilitySnapshot(intent.queueName, false));
}

BridgeTicketResolution BridgeTicketResolver::resolveTicket(const PrintApplicationTicketIntent& intent,
                                                           const BridgeQualityCapabilitySnapshotResult& capability) const {
    const std::string& queueName = intent.queueName;
    const PrintQualityIntent quality = qualityIntent(intent);
    const UnifiedPrintCapability& unified = capability.snapshot.capability;
    // The ticket is built in four steps: translate the quality intent against the capability, wrap
    // it as a bridge ticket, resolve it with the request's option overrides against the driver's
    // options, then adjust it for content placement, physical page scaling and the printer's
    // print-scaling option.
    const PrintQualityResolvedTicket translated = PrintQualityTicketTranslator::translate(quality, unified);
    const BridgeTicketShaper& shaper = *components_.shaper;
    const ResolvedBridgePrintTicket adjusted = BridgeTicketShaper::adjustedTicket(
        shaper.resolvedTicket(BridgeTicketShaper::bridgeTicket(translated, queueName, quality), queueName, intent.optionOverrides,
                              unified.optionsByName),
        intent.contentPlacement, intent.requiresPhysicalPageScaling, unified.option(CUPSOptionKey::printScaling));

    BridgeAppliedPrintTicket applied;
    applied.queueName = queueName;
    applied.paperSize = intent.paperSize;
    applied.paperType = intent.paperType;
    applied.printQuality = intent.printQuality;
    applied.requestedBorderless = intent.usesBorderlessMedia;
    applied.appliedBorderless = adjusted.appliedBorderless;
    applied.mappingSource = adjusted.mappingSource;
    // The profile fields are always set to none and unused on this path.
    applied.profileID = std::string(BridgeAPIConstants::QualityPayloadValue::none);
    applied.detectedProfileID = std::string(BridgeAPIConstants::QualityPayloadValue::none);
    applied.profileUsed = false;
    // Media, page size and print scaling are read back from the final option map, so they show
    // what would be sent. A key that is absent gives none.
    applied.cupsOptions = BridgeCUPSOptionMapper::optionMap(adjusted.options);
    applied.media = optionValue(applied.cupsOptions, CUPSOptionKey::media);
    applied.pageSize = optionValue(applied.cupsOptions, CUPSOptionKey::pageSize);
    applied.printScaling = optionValue(applied.cupsOptions, CUPSOptionKey::printScaling);
    applied.borderlessScalingFactor = shaper.borderlessScalingFactor(queueName, applied.cupsOptions, adjusted.appliedBorderless);
    applied.fallbackReason = adjusted.fallbackReason;
    applied.driverEvidence = adjusted.driverEvidence;

    // The value maps and hashes are filled in afterwards because each one depends on the value
    // built before it.
    BridgeTicketResolution resolution{capability, adjusted, std::move(applied), requestedTicketValues(intent, adjusted), {}, {}, {}};
    // Copy count is taken from the request, clamped to at least 1, and replaces whatever
    // validationStringValues put under that key.
    resolution.appliedValues = appliedTicketValues(resolution.appliedTicket, intent.copies);
    resolution.requestedTicketHash = ticketHash(resolution.requestedValues);
    resolution.resolvedTicketHash = ticketHash(resolution.appliedValues);
    return resolution;
}

std::map<std::string, std::string> BridgeTicketResolver::validateCUPSJob(const std::string& queueName, const ResolvedBridgePrintTicket& ticket,
                                                                         std::int64_t copies, const std::string& documentFormat) const {
    // This is the same mapping that filled the applied ticket's cupsOptions, so CUPS validates
    // exactly the recorded options.
    const std::map<std::string, std::string> options = BridgeCUPSOptionMapper::optionMap(ticket.options);
    PrintSystemRecord answer;
    // Every exception from validateJob is rethrown as a CUPS validation failure that keeps the
    // original as its cause. A non-standard exception is reported as "unknown error".
    try {
        answer = components_.printSystem->validateJob(queueName, documentFormat, options, std::max<std::int64_t>(1, copies));
    } catch (const std::exception& error) {
        throw cupsValidationFailure(error.what(), std::current_exception());
    } catch (...) {
        throw cupsValidationFailure("unknown error", std::current_exception());
    }
    // The status message is taken only when the answer is an object holding a string under that
    // key. Otherwise it is empty.
    const auto statusMessage = answer.is_object() ? answer.find(Payload::ippStatusMessage) : answer.end();
    // The status is recorded as passed because reaching this line means validateJob did not throw.
    std::map<std::string, std::string> payload{
        {std::string(Payload::operation), std::string(BridgeAPIConstants::CUPSPayloadValue::validateJobOperation)},
        {std::string(Payload::printerURI), cupsPrinterURI(queueName)},
        {std::string(Payload::documentFormat), documentFormat},
        {std::string(BridgeAPIConstants::ResponsePayload::copies), atLeastOne(copies)},
        {std::string(Payload::status), std::string(BridgeAPIConstants::CUPSPayloadValue::passed)},
        {std::string(Payload::ippStatusMessage),
         statusMessage != answer.end() && statusMessage->is_string() ? statusMessage->get<std::string>() : std::string()}};
    // Each option is added under the prefix. emplace never replaces a fixed field whose name
    // collides with a prefixed one.
    for (const auto& [name, value] : options) payload.emplace(std::string(Payload::optionPrefix) + name, value);
    return payload;
}

BridgeTicketValidationCacheRefreshResult BridgeTicketResolver::rebuildTicketValidationCacheIfNeeded(
    const std::string& queueName, const std::optional<std::string>& previousFingerprint, const std::string& refreshedFingerprint,
    const std::vector<BridgeTicketValidationCache::Entry>& cachedEntries) const {
    // Nothing is rebuilt when there was no previous still-valid snapshot or when the fingerprint
    // did not change, and an empty result is returned.
    if (!previousFingerprint || *previousFingerprint == refreshedFingerprint) return {};
    // The queue's entries are dropped before rebuilding, so stale validations cannot be served.
    // The entries to rebuild come from the caller's list, taken earlier.
    components_.ticketValidationCache->invalidate(queueName);
    // The first count is the number of entries to rebuild. Each entry then adds one to either the
    // rebuilt count or the failed count.
    BridgeTicketValidationCacheRefreshResult result{static_cast<std::int64_t>(cachedEntries.size()), 0, 0};
    for (const auto& [key, entry] : cachedEntries) {
        try {
            // Each entry is rebuilt on its own. A failed entry is counted and logged, and the rest
            // still run; only std::exception is caught here.
            rebuildCachedTicketValidation(entry.refreshInput);
            ++result.rebuiltCount;
        } catch (const std::exception& error) {
            ++result.failedCount;
            recordTicketValidationCacheRebuildFailed(queueName, entry.refreshInput, error.what());
        }
    }
    return result;
}

BridgeTicketValidationCacheRefreshResult BridgeTicketResolver::refreshCapabilityAndTicketCache(const std::string& queueName) const {
    // The entries are read before the forced refresh, because a refresh that changes the
    // fingerprint drops the queue's validations and a later read would find none.
    const auto entries = components_.ticketValidationCache->validEntries(queueName, runtime_.now());
    const BridgeQualityCapabilitySnapshotResult refreshed = components_.capabilitySnapshots->printerCapabilitySnapshot(queueName, true);
    // For example, if the fingerprint goes from "A" to "B" with 3 cached entries, the queue is
    // invalidated and 3 rebuilds are attempted.
    return rebuildTicketValidationCacheIfNeeded(queueName, refreshed.previousFingerprint, refreshed.fingerprint, entries);
}

void BridgeTicketResolver::rebuildCachedTicketValidation(const CachedBridgeTicketValidationInput& input) const {
    // The input is resolved against the snapshot just refreshed, so the new key carries the new
    // fingerprint.
    const BridgeTicketResolution resolution = resolveTicket(intentOf(input));
    const BridgeTicketValidationCacheKey key = BridgeTicketValidationCacheKey::make(
        input.queueName, resolution.capability.fingerprint, input.documentFormat, resolution.requestedValues, resolution.appliedValues);
    // CUPS is asked again for every entry. A throw escapes to the caller, which counts it as a
    // failure.
    std::map<std::string, std::string> cups = validateCUPSJob(input.queueName, resolution.adjustedTicket, input.copies, input.documentFormat);
    // The rebuilt entry keeps the original input and is timestamped with the current time.
    components_.ticketValidationCache->store(CachedBridgeTicketValidation{input, resolution.requestedTicketHash,
                                                                          resolution.resolvedTicketHash, resolution.appliedTicket,
                                                                          resolution.appliedValues, std::move(cups), runtime_.now()},
                                             key);
    support_.record(PrintApplicationLogLevel::info, "ticket_validation_cache_rebuilt", {.queueName = input.queueName}, std::nullopt,
                    {{"paperSize", input.paperSize},
                     {"paperType", input.paperType},
                     {"copies", atLeastOne(input.copies)},
                     {"resolvedTicketHash", resolution.resolvedTicketHash},
                     {"capabilityCacheStatus", resolution.capability.cacheStatus},
                     {"ticketValidationCacheStatus", "rebuilt"}});
}

void BridgeTicketResolver::recordTicketValidationCacheRebuildFailed(const std::string& queueName,
                                                                    const CachedBridgeTicketValidationInput& input,
                                                                    const std::string& failure) const {
    // The warning carries the failure text and the request's basic values, which makes a failed
    // rebuild traceable per entry.
    support_.record(PrintApplicationLogLevel::warning, "ticket_validation_cache_rebuild_failed", {.queueName = queueName},
                    "Ticket validation cache rebuild failed.",
                    {{"paperSize", input.paperSize},
                     {"paperType", input.paperType},
                     {"copies", atLeastOne(input.copies)},
                     {"ticketValidationCacheStatus", "rebuild_failed"},
                     {"printSystemOperation", "ticketValidationCacheRebuild"},
                     {"printSystemFailure", failure}});
}

std::string BridgeTicketResolver::cupsPrinterURI(const std::string& queueName) { return ZRCUPSPrinterURI(queueName); }

std::map<std::string, std::string> BridgeTicketResolver::requestedTicketValues(const PrintApplicationTicketIntent& intent,
                                                                               const ResolvedBridgePrintTicket& adjustedTicket) {
    // The requested values describe the request itself: copies are clamped to at least 1 and the
    // two flags are written as enabled or disabled.
    std::map<std::string, std::string> values{
        {std::string(TicketKey::queue), intent.queueName},
        {std::string(BridgeAPIConstants::QualityPayload::paperSize), intent.paperSize},
        {std::string(BridgeAPIConstants::QualityPayload::paperType), intent.paperType},
        {std::string(BridgeAPIConstants::QualityPayload::printQuality), intent.printQuality},
        {std::string(TicketKey::copyCount), atLeastOne(intent.copies)},
        {std::string(TicketKey::usesBorderless), std::string(intent.usesBorderlessMedia ? Flag::enabled : Flag::disabled)},
        {std::string(TicketKey::requiresPhysicalPageScaling),
         std::string(intent.requiresPhysicalPageScaling ? Flag::enabled : Flag::disabled)},
        {std::string(TicketKey::contentPlacement), intent.contentPlacement}};
    const auto scaling = optionValue(BridgeCUPSOptionMapper::optionMap(adjustedTicket.options), CUPSOptionKey::printScaling);
    // Print scaling is added only when the adjusted ticket carries a non-empty value, so the
    // requested hash also depends on the resolution.
    if (scaling && !scaling->empty()) values.emplace(std::string(TicketKey::printScaling), *scaling);
    // Each override is stored under the expert prefix. emplace keeps a fixed key if a prefixed
    // name collides with it.
    for (const auto& [name, value] : intent.optionOverrides) values.emplace(std::string(TicketKey::expertOptionPrefix) + name, value);
    return values;
}

std::map<std::string, std::string> BridgeTicketResolver::appliedTicketValues(const BridgeAppliedPrintTicket& appliedTicket, std::int64_t copies) {
    std::map<std::string, std::string> values = appliedTicket.validationStringValues();
    // The clamped copy count overwrites any copy count already present in the ticket's values.
    values[std::string(TicketKey::copyCount)] = atLeastOne(copies);
    return values;
}

std::string BridgeTicketResolver::ticketHash(const std::map<std::string, std::string>& values) {
    return BridgeTicketHashing::ticketHash(BridgeTicketHashInput(values));
}

std::string BridgeTicketResolver::validationIdentifier(const std::string& queueName, const std::string& requestedTicketHash,
                                                       const std::string& resolvedTicketHash,
                                                       const std::optional<std::string>& submissionID,
                                                       std::chrono::system_clock::time_point at) {
    // Integer division of the seconds by 300 gives the time bucket. For example, 1000 seconds
    // gives bucket 3.
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    // The identifier is the hash of the queue, both ticket hashes, the submission (empty when
    // there is none) and the bucket. The same request from the same submission within one bucket
    // therefore gets the same identifier.
    return ticketHash({{std::string(TicketKey::queue), queueName},
                       {std::string(TicketKey::requested), requestedTicketHash},
                       {std::string(TicketKey::resolved), resolvedTicketHash},
                       {std::string(TicketKey::submission), submissionID.value_or("")},
                       {std::string(TicketKey::timeBucket), decimal(seconds / timeBucketSeconds)}});
}

std::optional<BridgeSubmissionValidation> BridgeTicketResolver::validateSubmissionTicket(
    const PrintSubmissionValidationClaim& claim, const std::string& queueName, const std::map<std::string, std::string>& requestedValues,
    const std::map<std::string, std::string>& appliedValues, bool requiresValidation) {
    // A claim counts as present when any one of its four fields is non-empty.
    const bool anyClaimed = !isMissing(claim.submissionID) || !isMissing(claim.validationID) || !isMissing(claim.requestedTicketHash) ||
                            !isMissing(claim.resolvedTicketHash);
    // When nothing is claimed and no validation is required, no validation result is returned.
    if (!requiresValidation && !anyClaimed) return std::nullopt;
    // Once validation is required or any field is claimed, all four fields must be non-empty.
    if (isMissing(claim.submissionID) || isMissing(claim.validationID) || isMissing(claim.requestedTicketHash) ||
        isMissing(claim.resolvedTicketHash))
        throw PrintApplicationError(Code::missingValidationSnapshot, "本次打印缺少参数验证快照，请重新点击打印。");
    // A validation submission identifier is optional, but when it is given it must equal the
    // claimed submission identifier.
    if (!isMissing(claim.validationSubmissionID) && *claim.validationSubmissionID != *claim.submissionID)
        throw PrintApplicationError(Code::validationMismatch, "本次打印验证快照与提交任务不一致，请重新点击打印。");
    // The requested hash is checked before the applied hash, so a request that changed is reported
    // before a resolution that differs.
    if (ticketHash(requestedValues) != *claim.requestedTicketHash)
        throw PrintApplicationError(Code::validationMismatch, "本次打印参数在验证后发生变化，请重新点击打印。");
    if (ticketHash(appliedValues) != *claim.resolvedTicketHash)
        throw PrintApplicationError(Code::validationMismatch, "Lumeko助手解析出的打印参数和验证结果不一致，请重新点击打印。");
    // The queue name is checked only after every hash comparison has passed.
    if (queueName.empty()) throw PrintApplicationError(Code::missingQueueHeader, "当前缺少目标打印队列信息。");
    return BridgeSubmissionValidation{*claim.submissionID, *claim.validationID, *claim.requestedTicketHash, *claim.resolvedTicketHash};
}

} // namespace zephrin
