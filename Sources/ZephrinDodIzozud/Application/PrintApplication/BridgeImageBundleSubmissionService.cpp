/*
 * Takes one image-bundle submission from command to answer. makeImageBundleSubmissionContext logs
 * the receipt, checks that the queue exists, passes the readiness gate and bounds the copies. It
 * then stages and parses the bundle, checks its headers, and resolves and validates its ticket
 * into a context that every later step reads. submitImageBundle answers that context with a dry
 * run, a replay of the job already held, or a new durable job created through the store's
 * createIfAbsent, whose callback moves the staged pages into the job's folder. A new job is
 * tracked, scheduled on the worker, recorded as printer usage and logged, and the cached queue
 * state is raised to printing; the staging folder is removed on both the returning and the
 * throwing path.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeImageBundleSubmissionService.hpp"

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleValidator.hpp"
#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"
#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/ExceptionText.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeCUPSOptionMapper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"

#include <algorithm>
#include <limits>

namespace zephrin {

namespace {

namespace fs = std::filesystem;
namespace Key = BridgeAPIConstants::ResponsePayload;
using Code = PrintApplicationErrorCode;
using Decision = BridgeSubmissionIdempotencyDecision;

// Length of the identifier prefix in a dry run's job identifier: "dry-run-" followed by what
// characterPrefix takes at 12 from the submission identifier.
constexpr std::size_t dryRunIdentifierCharacters = 12;

std::string decimal(std::int64_t value) { return std::to_string(value); }

// Floors counts at one, so a zero or negative figure still counts once: copies 0 gives 1, copies 3
// stays 3.
std::int64_t atLeastOne(std::int64_t value) { return std::max<std::int64_t>(1, value); }

// a x b, held at the largest integer. Requires: a >= 1, b >= 1.
std::int64_t saturatedProduct(std::int64_t a, std::int64_t b) {
    // Checks before multiplying so the product cannot overflow. With a = 4, any b above max / 4
    // returns max. Dividing by a needs a to be non-zero, which callers ensure by passing
    // atLeastOne values.
    if (b > std::numeric_limits<std::int64_t>::max() / a) return std::numeric_limits<std::int64_t>::max();
    return a * b;
}

// The failure of a job that cannot be recorded, with the file system's description.
PrintApplicationError recordFailure() {
    // Only meaningful inside a catch handler: both the description and std::current_exception
    // refer to the exception being handled. The same text serves as both messages of the error.
    const std::string description = currentExceptionDescription();
    return PrintApplicationError(Code::commandFailed, description, description, std::current_exception());
}

} // namespace

// Members are taken by move; nothing here checks the components for null.
BridgeImageBundleSubmissionService::BridgeImageBundleSubmissionService(Components components, std::string helperID,
                                                                       PrintApplicationRuntime runtime, PrintApplicationSupport support)
    : components_(std::move(components)), helperID_(std::move(helperID)), runtime_(std::move(runtime)), support_(std::move(support)) {}

PrintSubmissionResult BridgeImageBundleSubmissionService::submitImageBundle(const PrintImageBundleSubmissionCommand& command) const {
    // Built outside the try: when building fails, makeImageBundleSubmissionContext has already
    // removed its own staging folder, and no context exists to clean up.
    const BridgeImageBundleSubmissionContext context = makeImageBundleSubmissionContext(command);
    // The staging folder is the submission's own: it goes whatever the outcome (an accepted job's
    // pages have been moved out of it into the job's folder).
    const auto removeStaging = [&context] { PrintSubmissionStagingStore::removeDirectoryIfPresent(context.stagingDirectory); };
    try {
        PrintSubmissionResult result;
        // A dry run is answered before any durable lookup, so it reads and writes no job state.
        // The replay check runs before creation, and submitPreparedImageBundle still replays if an
        // identical submission wins the race in between.
        if (command.isDryRun) {
            result = dryRunSubmissionResult(context);
        } else if (std::optional<PrintSubmissionResult> replay = reusableSubmissionResultIfPresent(context)) {
            result = std::move(*replay);
        } else {
            result = submitPreparedImageBundle(context);
        }
        // For a new job the pages were already moved out, so this removes only whatever is left of
        // the staging folder.
        removeStaging();
        return result;
    } catch (...) {
        removeStaging();
        // Rethrows the original exception unchanged after the cleanup.
        throw;
    }
}

BridgeImageBundleSubmissionContext BridgeImageBundleSubmissionService::makeImageBundleSubmissionContext(
    const PrintImageBundleSubmissionCommand& command) const {
    // Logged before any check, so refused submissions also appear in the log.
    recordImageBundleSubmissionReceived(command);
    const PrintApplicationTicketIntent& intent = command.intent;
    // The directory returns an optional queue; an unknown queue is refused before any folder is
    // created.
    if (!components_.directory->queue(intent.queueName)) throw PrintApplicationError::queueNotFound(intent.queueName);
    // The gate runs before the copies limit, matching the refusal order documented for
    // submitImageBundle.
    requireReadyUnlessAccepted(command);
    components_.ticketResolver->requireCopiesWithinLimit(intent.copies);
    // Expired caches are cleared on every submission, before this submission's own folder is made.
    components_.stagingStore->cleanupExpiredJobCaches();

    BridgeImageBundleSubmissionContext context;
    context.command = command;
    context.shouldRemoveStagingDirectory = true;
    // A dry run's folder is derived from its submission identifier; a real submission gets the
    // store's submission staging directory.
    context.stagingDirectory = command.isDryRun ? components_.stagingStore->dryRunStagingDirectory(intent.submissionID)
                                                : components_.stagingStore->submissionStagingDirectory();
    // Every step from folder creation onward sits inside the try, so a failure in parsing, header
    // validation or ticket resolution removes the folder before rethrowing.
    try {
        PrintSubmissionStagingStore::createDirectory(context.stagingDirectory);
        // Parsed with the staging directory as its target; makeRecord later finds the page files
        // by name in the job folder.
        context.payload = components_.submissionInput->parseImageBundle(command.envelope, context.stagingDirectory);
        // Compares the envelope with the parsed payload, so it has to follow the parse.
        BridgeImageBundleSubmissionInput::validateImageBundleHeaders(command.envelope, context.payload);
        // The three parts of the resolution are moved into the context, leaving resolved empty.
        BridgeResolvedImageBundleSubmission resolved = resolvedImageBundleSubmission(command);
        context.resolvedTicket = std::move(resolved.ticket);
        context.appliedTicket = std::move(resolved.appliedTicket);
        context.validation = std::move(resolved.validation);
    } catch (...) {
        PrintSubmissionStagingStore::removeDirectoryIfPresent(context.stagingDirectory);
        throw;
    }
    return context;
}

void BridgeImageBundleSubmissionService::requireReadyUnlessAccepted(const PrintImageBundleSubmissionCommand& command) const {
    const PrintApplicationTicketIntent& intent = command.intent;
    // A missing or whitespace-only identifier trims to empty, which turns off the accepted
    // shortcut.
    const std::string submissionID = trimmingWhitespaceAndNewlines(intent.submissionID.value_or(""));
    // True only for a real submission with a non-empty identifier whose durable record exists for
    // this queue. It is evaluated before the gate and evaluated again after a refusal.
    const auto accepted = [&] {
        return !command.isDryRun && !submissionID.empty() && components_.durableJobStore->record(intent.queueName, submissionID);
    };
    if (accepted()) return;
    try {
        // Only PrintApplicationError is caught below; any other exception type leaves this call
        // unchanged.
        components_.monitor->assertQueueReadyForSubmit(intent.queueName);
    } catch (const PrintApplicationError&) {
        // An identical submission accepted meanwhile has just made the queue busy: this one is its retry.
        if (!accepted()) throw;
    }
}

BridgeResolvedImageBundleSubmission BridgeImageBundleSubmissionService::resolvedImageBundleSubmission(
    const PrintImageBundleSubmissionCommand& command) const {
    const PrintApplicationTicketIntent& intent = command.intent;
    BridgeTicketResolution resolution = components_.ticketResolver->resolveTicket(
        intent, components_.capabilitySnapshots->printerCapabilitySnapshot(intent.queueName, false));
    // Checks the client's validation claim against both the requested and the applied ticket
    // values for this queue.
    std::optional<BridgeSubmissionValidation> validation = BridgeTicketResolver::validateSubmissionTicket(
        command.validationClaim, intent.queueName, resolution.requestedValues, resolution.appliedValues, true);
    // Braced in member order: the adjusted ticket becomes ticket, then appliedTicket, then
    // validation.
    return {std::move(resolution.adjustedTicket), std::move(resolution.appliedTicket), std::move(*validation)};
}

void BridgeImageBundleSubmissionService::recordImageBundleSubmissionReceived(const PrintImageBundleSubmissionCommand& command) const {
    // Records the dry-run flag as the string "true" or "false"; no job identifier exists yet.
    support_.record(PrintApplicationLogLevel::info, "image_bundle_submit_received",
                    {.queueName = command.intent.queueName, .submissionID = command.intent.submissionID}, std::nullopt,
                    {{"dryRun", command.isDryRun ? "true" : "false"}}, PrintApplicationAuditEventName::imageBundleSubmitReceived);
}

PrintSubmissionResult BridgeImageBundleSubmissionService::dryRunSubmissionResult(const BridgeImageBundleSubmissionContext& context) const {
    const BridgeSubmissionValidation& validation = context.validation;
    const BridgeImageBundleManifest& manifest = context.payload.manifest;
    // Gives the client the payload's size and fingerprint, its page and photo counts, and the
    // identifiers and hashes the validation produced.
    const nlohmann::json metadata{{std::string(Key::dryRun), true},
                                  {std::string(Key::payloadBytes), context.payload.payloadBytes},
                                  {std::string(Key::payloadFingerprint), context.payload.payloadFingerprint},
                                  {std::string(Key::pageCount), manifest.pageCount},
                                  {std::string(Key::photoCount), manifest.photoCount},
                                  {std::string(Key::submissionID), validation.submissionID},
                                  {std::string(Key::validationID), validation.validationID},
                                  {std::string(Key::requestedTicketHash), validation.requestedTicketHash},
                                  {std::string(Key::resolvedTicketHash), validation.resolvedTicketHash}};
    PrintSubmissionResult result{"dry-run-" + characterPrefix(validation.submissionID, dryRunIdentifierCharacters),
                                 std::string(dryRunMessage), context.appliedTicket.addingMetadata(metadata)};
    // Logged without a job identifier, using only the bundle's base fields.
    recordOutcome("image_bundle_dry_run_accepted", PrintApplicationAuditEventName::imageBundleDryRunAccepted, context, std::nullopt,
                  imageBundleSubmissionFields(context));
    return result;
}

std::optional<PrintSubmissionResult> BridgeImageBundleSubmissionService::reusableSubmissionResultIfPresent(
    const BridgeImageBundleSubmissionContext& context) const {
    const std::string& queueName = context.command.intent.queueName;
    const std::string& submissionID = context.validation.submissionID;
    std::optional<BridgeTrackedSubmissionEvidence> evidence;
    // The durable record wins. The tracker is asked only when no record exists, and both supply
    // the same three fields of evidence.
    if (const auto record = components_.durableJobStore->record(queueName, submissionID)) {
        evidence = BridgeTrackedSubmissionEvidence{record->helperJobID, record->payloadFingerprint, record->resolvedTicketHash};
    } else if (const auto tracked = components_.jobTracker->trackedSubmission(queueName, submissionID)) {
        evidence = BridgeTrackedSubmissionEvidence{tracked->jobID, tracked->payloadFingerprint, tracked->resolvedTicketHash};
    }
    // With no evidence the caller goes on to create the job.
    if (!evidence) return std::nullopt;
    return replayResult(context, *evidence);
}

PrintSubmissionResult BridgeImageBundleSubmissionService::replayResult(const BridgeImageBundleSubmissionContext& context,
                                                                       const BridgeTrackedSubmissionEvidence& evidence) const {
    // The policy compares the earlier job's fingerprint and resolved ticket hash with this
    // submission's. A RejectMismatch decision becomes validationMismatch carrying the policy's
    // message; any other decision is answered as a replay.
    const Decision decision = BridgeSubmissionIdempotencyPolicy::evaluate(evidence, context.payload.payloadFingerprint,
                                                                          context.validation.resolvedTicketHash);
    if (const auto* mismatch = std::get_if<Decision::RejectMismatch>(&decision.value))
        throw PrintApplicationError(Code::validationMismatch, mismatch->message);
    // The job was accepted before and may well be over: a replay leaves the queue's status alone.
    const std::string& jobID = evidence.jobID;
    // The reuse event names the earlier job and carries this submission's hash and fingerprint.
    recordOutcome("image_bundle_submit_reused", PrintApplicationAuditEventName::imageBundleSubmitReused, context, jobID,
                  {{"resolvedTicketHash", context.validation.resolvedTicketHash},
                   {"payloadFingerprint", context.payload.payloadFingerprint}});
    // Answers with the earlier job's identifier but this submission's applied ticket.
    return {jobID, "同一打印提交已在 Mac 本地队列中，任务号 " + jobID + "。", context.appliedTicket};
}

PrintSubmissionResult BridgeImageBundleSubmissionService::submitPreparedImageBundle(const BridgeImageBundleSubmissionContext& context) const {
    const PrintApplicationTicketIntent& intent = context.command.intent;
    const std::string& submissionID = context.validation.submissionID;
    // Derived from the queue and the submission identifier, so identical submissions to one queue
    // compete for one identifier in createIfAbsent.
    const std::string helperJobID = BridgeJobIdentity::helperJobID(intent.queueName, submissionID);
    const std::string jobName = BridgeJobIdentity::taggedJobName(context.command.jobName, helperJobID);
    // The job folder is keyed by the same queue and submission pair.
    const fs::path jobFolder = components_.stagingStore->durableJobStagingDirectory(intent.queueName, submissionID);

    // Runs only when no job holds the identifier, under the store's lock: the pages move into the
    // job's folder exactly when the job is created.
    bool created = false;
    // Overwritten by createIfAbsent with either the new record or the record of the job that
    // already holds the identifier.
    BridgeDurablePrintJobRecord record;
    try {
        // The callback receives the creation time; created is set only after the move has
        // succeeded.
        record = components_.durableJobStore->createIfAbsent(helperJobID, [&](std::chrono::system_clock::time_point at) {
            // If the move throws, created stays false and the catch below deletes no job folder.
            PrintSubmissionStagingStore::moveIntoJobDirectory(context.stagingDirectory, jobFolder);
            created = true;
            return makeRecord(context, helperJobID, jobName, jobFolder, at);
        });
    } catch (...) {
        // The record was not written: nothing was accepted into the folder.
        if (created) PrintSubmissionStagingStore::removeDirectoryIfPresent(jobFolder);
        // Any failure, including one from the move or from makeRecord, is rethrown as
        // commandFailed. A job folder that received pages is removed first, since no record points
        // to it.
        throw recordFailure();
    }
    // Not created means another submission owns the identifier: its record is the evidence, and
    // the staged pages go with this call's staging folder.
    if (!created)
        return replayResult(context, BridgeTrackedSubmissionEvidence{record.helperJobID, record.payloadFingerprint, record.resolvedTicketHash});

    // The job is tracked under helperJobID before the worker is scheduled with that same
    // identifier.
    recordSubmittedImageBundleJob(context, jobName, helperJobID);
    components_.durableJobWorker->schedule(helperJobID);
    // A failure to store the usage is logged there and does not stop the acceptance.
    recordPrinterUsageIfNeeded(intent.queueName);
    std::map<std::string, std::string> fields = imageBundleSubmissionFields(context);
    // map::insert does not overwrite existing keys; none of these keys appears in the base fields,
    // so all five are added. cupsIdempotentReuse "false" sets this event apart from a reuse.
    fields.insert({{"paperSize", intent.paperSize},
                   {"paperType", intent.paperType},
                   {"copies", decimal(intent.copies)},
                   {"resolvedTicketHash", context.validation.resolvedTicketHash},
                   {"cupsIdempotentReuse", "false"}});
    recordOutcome("image_bundle_submit_accepted", PrintApplicationAuditEventName::imageBundleSubmitAccepted, context, helperJobID, fields);
    // Only a newly created job raises the cached state; a replay leaves it alone.
    components_.cachedState->raiseToPrinting(intent.queueName);
    return {helperJobID, std::string(acceptedMessage), context.appliedTicket};
}

BridgeDurablePrintJobRecord BridgeImageBundleSubmissionService::makeRecord(const BridgeImageBundleSubmissionContext& context,
                                                                           const std::string& helperJobID, const std::string& jobName,
                                                                           const fs::path& folder, std::chrono::system_clock::time_point at) const {
    const PrintApplicationTicketIntent& intent = context.command.intent;
    const BridgeImageBundlePayload& payload = context.payload;
    BridgeDurablePrintJobRecord record;
    record.helperJobID = helperJobID;
    record.submissionID = context.validation.submissionID;
    record.stagingDirectoryPath = folder.string();
    record.queueName = intent.queueName;
    record.jobName = jobName;
    // Sorted on a copy, by pageIndex; stable_sort keeps the manifest order for equal indices.
    std::vector<BridgeImageBundleManifest::Page> pages = payload.manifest.pages;
    std::stable_sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.pageIndex < b.pageIndex; });
    // Pairs the i-th sorted page with the i-th page file and stops at the shorter list: three
    // pages and two files give two documents. Each path is the file's name inside the job folder
    // the pages were moved to.
    for (std::size_t index = 0; index < pages.size() && index < payload.pageFileURLs.size(); ++index)
        record.documents.push_back({pages[index].pageIndex, (folder / payload.pageFileURLs[index].filename()).string(),
                                    BridgeImageBundleValidator::resolvedDocumentFormat(pages[index])});
    record.options = BridgeCUPSOptionMapper::optionMap(context.resolvedTicket.options);
    // Copies and photo count are floored at one, as in the tracking values.
    record.copies = atLeastOne(intent.copies);
    record.photoCount = atLeastOne(payload.manifest.photoCount);
    record.paperSize = intent.paperSize;
    record.paperType = intent.paperType;
    record.printQuality = intent.printQuality;
    record.usesBorderlessMedia = intent.usesBorderlessMedia;
    record.configVersion = intent.configVersion;
    record.payloadBytes = payload.payloadBytes;
    record.payloadFingerprint = payload.payloadFingerprint;
    record.validationID = context.validation.validationID;
    record.requestedTicketHash = context.validation.requestedTicketHash;
    record.resolvedTicketHash = context.validation.resolvedTicketHash;
    // Both timestamps take the creation time; the record starts in the accepted state.
    record.createdAt = at;
    record.updatedAt = at;
    record.state = BridgeDurablePrintJobRecord::State::accepted;
    return record;
}

void BridgeImageBundleSubmissionService::recordSubmittedImageBundleJob(const BridgeImageBundleSubmissionContext& context,
                                                                       const std::string& jobName, const std::string& jobID) const {
    const PrintApplicationTicketIntent& intent = context.command.intent;
    const BridgeImageBundlePayload& payload = context.payload;
    BridgeJobTrackingValues values;
    values.queueName = intent.queueName;
    values.jobID = jobID;
    values.jobName = jobName;
    // With pageCount 0 and copies 3 the estimate is 1 × 3 = 3; very large counts saturate at the
    // largest integer.
    values.estimatedPages = saturatedProduct(atLeastOne(payload.manifest.pageCount), atLeastOne(intent.copies));
    values.photoCount = atLeastOne(payload.manifest.photoCount);
    values.paperSize = intent.paperSize;
    values.paperType = intent.paperType;
    values.printQuality = intent.printQuality;
    values.copies = atLeastOne(intent.copies);
    values.usesBorderlessMedia = intent.usesBorderlessMedia;
    values.configVersion = intent.configVersion;
    values.payloadBytes = payload.payloadBytes;
    values.payloadFingerprint = payload.payloadFingerprint;
    values.submissionID = context.validation.submissionID;
    values.validationID = context.validation.validationID;
    values.requestedTicketHash = context.validation.requestedTicketHash;
    values.resolvedTicketHash = context.validation.resolvedTicketHash;
    components_.jobTracker->track(values);
}

void BridgeImageBundleSubmissionService::recordPrinterUsageIfNeeded(const std::string& queueName) const {
    // The queue is looked up again; when it is gone, both its display and model name fall back to
    // the queue name.
    const std::optional<BridgeQueue> queue = components_.directory->queue(queueName);
    const auto now = runtime_.now();
    // Both time fields of the record take the same now.
    PrintApplicationPrinterUsageRecord record{helperID_, queueName, queue ? queue->displayName : queueName,
                                              queue ? queue->modelName : queueName, now, now};
    try {
        components_.printerUsageStore->upsertUsageRecord(record);
    } catch (...) {
        support_.record(PrintApplicationLogLevel::warning, "printer_usage_persist_failed", {.queueName = queueName},
                        currentExceptionDescription(), {});
    }
}

std::map<std::string, std::string> BridgeImageBundleSubmissionService::imageBundleSubmissionFields(
    const BridgeImageBundleSubmissionContext& context) {
    // Counts are written as decimal strings.
    return {{"bundleID", context.payload.manifest.bundleID},
            {"pages", decimal(context.payload.manifest.pageCount)},
            {"payloadBytes", decimal(context.payload.payloadBytes)},
            {"payloadFingerprint", context.payload.payloadFingerprint}};
}

void BridgeImageBundleSubmissionService::recordOutcome(std::string_view name, PrintApplicationAuditEventName audit,
                                                       const BridgeImageBundleSubmissionContext& context,
                                                       const std::optional<std::string>& jobID,
                                                       const std::map<std::string, std::string>& fields) const {
    // Logged at info level with no error description; jobID is absent for dry runs.
    support_.record(PrintApplicationLogLevel::info, name,
                    {.queueName = context.command.intent.queueName, .submissionID = context.validation.submissionID, .jobID = jobID},
                    std::nullopt, fields, audit);
}

} // namespace zephrin
