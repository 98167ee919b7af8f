// The print-task coordinator and its routes over real custody and durable stores in a temporary
// folder, the durable worker on a virtual-clock queue with the in-memory print system, and print
// application callbacks that the test sets. Digests and hashes were computed independently with
// Python's hashlib.
#include "BridgeAPIRouterTestSupport.hpp"
#include "DurableJobTestSupport.hpp"
#include "RecordingPrintApplicationSupport.hpp"
#include "Support/FakePrintSystemPort.hpp"
#include "Support/ManualSerialExecutor.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeEndedJobSettlement.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeSpooledJobCompletion.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedBridgeJobTrackingStore.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServer.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIPrintTaskInterop.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgePrintTaskControlledExtensionAdapter.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace zephrin {
namespace {

namespace Contract = AppHelperPrintSubmissionContract;
namespace Reason = BridgePrintTaskStableReason;
using namespace std::chrono_literals;
using Error = BridgePrintTaskControlledExtensionError;
using State = BridgeDurablePrintJobRecord::State;
using Options = BridgePrintTaskOptions;

// A PDF unit of 442 bytes (Fixtures/print-task-unit.pdf) and its SHA-256.
constexpr std::string_view unitDigest = "1bd188663a9163cf34eca512b21d3b0d794729a30741744c82ad8ccbf84cc17d";

// Reads the fixture PDF from the source tree on every call; the optional is dereferenced
// unchecked, so the file must exist for these tests to run.
std::string unitBytes() {
    return *readFileIfPresent(std::filesystem::path(ZEPHRIN_TEST_SOURCE_DIR) / "Fixtures/print-task-unit.pdf");
}

// Copies the text's characters into the contract's byte container used for extension payloads.
Contract::Bytes bytes(std::string_view text) { return Contract::Bytes(text.begin(), text.end()); }

// Builds the extension through the contract's factory, which also sets the payload digest that
// resolve checks; the bent extension below tampers with that digest.
Contract::ControlledExtension extension(std::string namespace_, std::uint16_t schemaVersion, std::string capabilityID, bool required,
                                        std::string_view payload) {
    return Contract::ControlledExtension::create(std::move(namespace_), schemaVersion, std::move(capabilityID), required, bytes(payload));
}

// An optional CUPS option override in the contract's own namespace and capability, at schema
// version 1 unless another is given.
Contract::ControlledExtension overrides(std::string_view payload, std::uint16_t schemaVersion = 1) {
    return extension(std::string(Contract::ControlledExtensionIdentifier::cupsOptionOverridesNamespace), schemaVersion,
                     std::string(Contract::ControlledExtensionIdentifier::cupsOptionOverridesCapabilityID), false, payload);
}

// An extension of a kind the adapter has no handler for; its required flag decides between
// skipping it and refusing the whole list.
Contract::ControlledExtension finishing(bool required) {
    return extension("com.example.finishing", 1, "11111111-2222-4333-8444-555555555555", required, R"({"staple":"left"})");
}

// The base ticket: queue "Office", colour intent "color", two copies, portrait orientation and no
// controlled extensions.
Contract::ExecutionTicket ticket() { return {"Office", "a4", "plain", "standard", "color", 2, "portrait", false, {}}; }

// One fixed unit identity; tests change single fields (attempt, execution unit, idempotency key,
// operation) to make another or a foreign unit.
Contract::UnitIdentity identity() { return {"op-1", "sub-1", "attempt-1", "unit-1", "key-1"}; }

TEST(BridgePrintTaskControlledExtensionAdapterTest, ResolvesOverridesAndRefusesWhatItCannotHonour) {
    using Adapter = std::vector<Contract::ControlledExtension>;
    // No extensions resolve to no options at all.
    EXPECT_EQ(BridgePrintTaskControlledExtensionAdapter::resolve({}), Options{});
    // Both overrides set MediaType to Glossy, so they merge; only differing values conflict.
    EXPECT_EQ(BridgePrintTaskControlledExtensionAdapter::resolve(
                  Adapter{overrides(R"({"MediaType":"Glossy","Resolution":"600dpi"})"), overrides(R"({"MediaType":"Glossy"})", 1)}),
              (Options{{"MediaType", "Glossy"}, {"Resolution", "600dpi"}}))
        << "an equal value from an earlier extension is no conflict";
    EXPECT_EQ(BridgePrintTaskControlledExtensionAdapter::resolve(Adapter{finishing(false), overrides(R"({"MediaType":"Plain"})")}),
              (Options{{"MediaType", "Plain"}}))
        << "an optional extension of another kind is skipped";

    struct Row {
        std::string name;
        Adapter extensions;
        std::optional<Error::Code> code;
        std::string option;
    };
    auto bent = overrides(R"({"MediaType":"Glossy"})");
    // Replaces the first digest character with one it surely differs from, so the digest no longer
    // matches the unchanged payload.
    bent.payloadDigest[0] = bent.payloadDigest[0] == 'a' ? 'b' : 'a';
    // In the first row, "b" is the expected conflicting option, even though the second payload
    // lists "c" first.
    const std::vector<Row> rows{
        {"two values of one option", {overrides(R"({"b":"1","c":"1"})"), overrides(R"({"c":"2","b":"2"})")}, Error::Code::conflictingOption, "b"},
        {"a required extension of another kind", {finishing(true)}, Error::Code::unsupportedRequiredExtension, ""},
        {"an override of schema version 2 that is required",
         {extension(std::string(Contract::ControlledExtensionIdentifier::cupsOptionOverridesNamespace), 2,
                    std::string(Contract::ControlledExtensionIdentifier::cupsOptionOverridesCapabilityID), true, R"({"a":"b"})")},
         Error::Code::unsupportedRequiredExtension, ""},
        {"an array", {overrides(R"(["MediaType"])")}, Error::Code::invalidPayload, ""},
        {"a number value", {overrides(R"({"copies":2})")}, Error::Code::invalidPayload, ""},
        {"an empty name", {overrides(R"({"":"x"})")}, Error::Code::invalidPayload, ""},
        {"an empty value", {overrides(R"({"MediaType":""})")}, Error::Code::invalidPayload, ""},
        {"not JSON", {overrides("MediaType=Glossy")}, Error::Code::invalidPayload, ""},
        {"a digest that does not match", {bent}, std::nullopt, ""},
    };
    // A row with a code expects the adapter's own error naming the option; the row without one
    // expects the contract's invalidPayload error instead of an adapter error.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            BridgePrintTaskControlledExtensionAdapter::resolve(row.extensions);
            ADD_FAILURE() << "resolved";
        } catch (const Error& error) {
            ASSERT_TRUE(row.code);
            EXPECT_EQ(error.code(), *row.code);
            EXPECT_EQ(error.optionName(), row.option);
        } catch (const Contract::ContractError& error) {
            EXPECT_FALSE(row.code);
            EXPECT_EQ(error, Contract::ContractError::invalidPayload());
        }
    }
}

TEST(BridgePrintTaskInteropCoordinatorTest, MapsOrientationsToIPPValuesAndNamesJobsByTheirIdentifier) {
    // The five lowercase names are known, and each except "auto" maps to an IPP value. "auto" is
    // known but sends none, so the printer chooses. Matching is exact, so "Portrait" and the bare
    // IPP number "4" are unknown.
    const std::vector<std::pair<std::string, BridgePrintTaskInteropCoordinator::Orientation>> rows{
        {"auto", {true, std::nullopt}},          {"portrait", {true, "3"}},       {"landscape", {true, "4"}},
        {"reverse-landscape", {true, "5"}},      {"reverse-portrait", {true, "6"}}, {"Portrait", {false, std::nullopt}},
        {"sideways", {false, std::nullopt}},     {"4", {false, std::nullopt}},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        const auto orientation = BridgePrintTaskInteropCoordinator::orientation(text);
        EXPECT_EQ(orientation.isKnown, expected.isKnown);
        EXPECT_EQ(orientation.ippValue, expected.ippValue);
    }
    // 64-bit FNV-1a of the whole identifier, from Python.
    EXPECT_EQ(BridgePrintTaskInteropCoordinator::jobName("ptj_00000000-0000-4000-8000-000000000000"), "Zephrin [ZR-b362793d83623e32]");
    // The job name carries the identifier's hash as 16 hex digits inside the [ZR-...] tag that
    // tracked jobs are recognised by.
    EXPECT_EQ(BridgePrintTaskInteropCoordinator::jobName("ptj_3f2b8c1e-9a4d-4e6f-8b1a-2c3d4e5f6a7b"), "Zephrin [ZR-dfea5401f82eba09]");
}

// A coordinator over real stores in a temporary folder; its queues "Office" and "Studio" exist, the
// print application's callbacks are the test's.
class InteropCoordinatorTest : public ::testing::Test {
protected:
    // Wires the coordinator to the real stores and worker built by the member initializers, plus
    // callbacks the test controls. The coordinator is made in the constructor body, after every
    // member exists.
    InteropCoordinatorTest() {
        BridgePrintTaskInteropCoordinator::Dependencies d;
        d.uploads = uploads;
        d.durableJobs = durableJobs;
        d.worker = worker;
        // Studio is allowed here although the monitor's own queue list holds only Office; the
        // removed-queue test relies on that difference.
        d.isQueueAllowed = [](const std::string& queue) { return queue == "Office" || queue == "Studio"; };
        // Counts each resolution, so a test can show that a refused submission never reached this
        // step, and merges the ticket's overrides into the fixed resolved options.
        d.resolveTicketOptions = [this](const Contract::ExecutionTicket&, const Options& overrides) {
            ++resolutions;
            Options options = resolvedOptions;
            options.insert(overrides.begin(), overrides.end());
            return options;
        };
        // Throws whatever failure the test set; otherwise it accepts, valid for 300 seconds past
        // the clock's now.
        d.validateTicket = [this](const Contract::ExecutionTicket&, const Options&, const std::string&) {
            if (validationFailure) std::rethrow_exception(validationFailure);
            return BridgePrintTaskTicketValidation{true, {}, clock.now() + 300s};
        };
        // Settling a spooled job delegates to the completion member, which shares the durable
        // store, the fake port and the tracker with the coordinator.
        d.settleSpooledJob = [this](const BridgeDurablePrintJobRecord& record) { return completion.outcome(record); };
        d.now = clock.function();
        coordinator = std::make_shared<BridgePrintTaskInteropCoordinator>(std::move(d));
    }

    // Upload metadata for the fixture PDF: schema version 1, its real digest and byte count, and
    // the PDF media type; the ticket and identity can be swapped.
    Contract::UploadUnitMetadata metadata(Contract::ExecutionTicket unitTicket = ticket(), Contract::UnitIdentity unit = identity()) const {
        return {1, std::move(unit), std::string(unitDigest), static_cast<std::int64_t>(unitBytes().size()), "application/pdf",
                std::move(unitTicket)};
    }

    // Uploads the unit and submits it; answers the submission.
    Contract::SubmissionResponse uploadAndSubmit(Contract::ExecutionTicket unitTicket = ticket(), const Contract::UnitIdentity& unit = identity()) {
        // Publishing identical metadata and bytes again returns the same upload, as the upload
        // route test shows, so repeated calls reuse one upload.
        const auto upload = uploads->publish(metadata(std::move(unitTicket), unit), unitBytes());
        // The submit request repeats the identity, digest and byte count; the coordinator refuses
        // any that differ from the upload.
        return coordinator->submit({1, unit, std::string(unitDigest), static_cast<std::int64_t>(unitBytes().size()), upload.uploadReference});
    }

    Contract::StatusResponse status(const std::optional<std::string>& reference) const {
        // Status requests always carry the base identity; the reference may be absent.
        return coordinator->status({1, identity(), reference});
    }

    // Declared before the stores, so their folder lambdas, which capture this, find the directory
    // already built.
    testing::TemporaryDirectory directory;
    testing::TestClock clock;
    testing::RecordingPrintApplicationSupport recording;
    std::shared_ptr<testing::FakePrintSystemPort> port = std::make_shared<testing::FakePrintSystemPort>();
    // Work posted here runs only when a test calls runDue, which lets a test look at a job before
    // and after the worker hands it to the print system.
    std::shared_ptr<testing::ManualSerialExecutor> queue = std::make_shared<testing::ManualSerialExecutor>();
    // Uploads live in print-task-uploads inside the durable jobs folder, a name the staging
    // store's cleanup leaves in place; custody lasts 86400 seconds.
    std::shared_ptr<BridgePrintTaskUploadCustodyStore> uploads = std::make_shared<BridgePrintTaskUploadCustodyStore>(
        [this] { return directory.path() / "jobs/print-task-uploads"; }, 1 << 20, 86400s, clock.function());
    std::shared_ptr<BridgeDurablePrintJobStore> durableJobs =
        std::make_shared<BridgeDurablePrintJobStore>([this] { return directory.path() / "jobs"; }, clock.function());
    // The worker reports to its own recording tracker, separate from the file-backed tracker below
    // that the tests inspect.
    std::shared_ptr<BridgeDurablePrintJobWorker> worker = std::make_shared<BridgeDurablePrintJobWorker>(
        durableJobs, port, std::make_shared<testing::RecordingJobTracker>(), queue);
    // Its entries are kept in recent-jobs.json under the temporary folder, so they last for the
    // whole test.
    std::shared_ptr<BridgeJobTracker> tracker = std::make_shared<BridgeJobTracker>(
        std::make_shared<FileBackedBridgeJobTrackingStore>(directory.path() / "recent-jobs.json"), BridgeJobVisibilityPolicy::service(),
        clock.function());
    // The bridge's own queue list holds only Office.
    std::vector<BridgeQueue> queues{{"Office", "Office", "Generic", "usb://Generic/1"}};
    // The evidence callbacks return empty snapshots and no IPP printer state, so the monitor never
    // sees printer evidence.
    std::shared_ptr<PrintQueueMonitor> monitor = std::make_shared<PrintQueueMonitor>(
        std::make_shared<BridgeQueueDirectory>(queues), std::make_shared<CachedBridgeState>(queues),
        PrintQueueEvidencePort{[](const std::vector<BridgeQueue>&) { return PhysicalPrinterEvidenceSnapshot{}; },
                               [](const std::vector<std::string>&) { return PhysicalPrinterEvidenceSnapshot{}; },
                               [](const std::string&, bool) { return std::optional<IPPPrinterStateEvidence>(); }},
        PrintApplicationQueueRefreshPort{}, queue, clock.function(), recording.support());
    BridgeSpooledJobCompletion completion{durableJobs, port, tracker, monitor, recording.support()};
    // Differs from the base ticket in colour and orientation, so tests can see which values the
    // ticket overrides.
    Options resolvedOptions{{"PageSize", "A4"}, {"print-color-mode", "monochrome"}, {"orientation-requested", "4"}};
    // Null means the validation callback accepts.
    std::exception_ptr validationFailure;
    int resolutions = 0;
    std::shared_ptr<BridgePrintTaskInteropCoordinator> coordinator;
};

TEST_F(InteropCoordinatorTest, ValidationRefusesInAFixedOrderWithOneStableReason) {
    struct Row {
        std::string name;
        Contract::ExecutionTicket ticket;
        std::exception_ptr callbackFailure;
        std::string reason;
    };
    // Copies the base ticket and applies one change to it.
    const auto with = [](auto change) {
        Contract::ExecutionTicket changed = ticket();
        change(changed);
        return changed;
    };
    const BridgeError serviceGone(BridgeError::Case::commandFailed, std::string(BridgePrintTaskTicketing::validationServiceStoppedMessage));
    // The rows run in the order of the checks. The first row breaks both the queue and the colour
    // yet gets only the queue reason, so the queue is checked first and a refusal carries one
    // reason.
    const std::vector<Row> rows{
        {"a queue the service does not have, before the colour",
         with([](auto& t) {
             t.queueReference = "Nowhere";
             t.colorIntent = "monochrome";
         }), nullptr, std::string(Reason::queueUnavailable)},
        {"monochrome", with([](auto& t) { t.colorIntent = "monochrome"; }), nullptr, std::string(Reason::colorIntentUnsupported)},
        {"an orientation no printer takes", with([](auto& t) { t.orientation = "sideways"; }), nullptr,
         std::string(Reason::ticketValidationFailed)},
        {"a required extension of another kind", with([](auto& t) { t.controlledExtensions = {finishing(true)}; }), nullptr,
         std::string(Reason::requiredExtensionUnsupported)},
        {"an override payload that is no object", with([](auto& t) { t.controlledExtensions = {overrides("[1]")}; }), nullptr,
         std::string(Reason::ticketValidationFailed)},
        {"copies beyond the CUPS client's limit", ticket(),
         std::make_exception_ptr(PrintApplicationError(PrintApplicationErrorCode::cupsValidateJobFailed, "Copies must be between 1 and 9.")),
         std::string(Reason::ticketValidationFailed)},
        {"the service is gone", ticket(), std::make_exception_ptr(serviceGone), std::string(Reason::ticketValidationFailed)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set for every row, so a row without a callback failure clears the previous one.
        validationFailure = row.callbackFailure;
        // The request carries the ticket's semantic digest and capability revision 7; the reply
        // echoes the revision and the identity.
        const Contract::ValidateUnitRequest request{1, identity(), "plan", "artifact", "route", 7, row.ticket, row.ticket.semanticDigest()};
        const auto reply = coordinator->validate(request);
        EXPECT_FALSE(reply.accepted);
        EXPECT_EQ(reply.stableReasons, std::vector<std::string>{row.reason});
        EXPECT_EQ(reply.validUntilMilliseconds, 1772352000000) << "a refusal is valid until now";
        EXPECT_EQ(reply.capabilityRevision, 7u);
        EXPECT_EQ(reply.identity, identity());
    }
    validationFailure = nullptr;
    const Contract::ValidateUnitRequest good{1, identity(), "plan", "artifact", "route", 7, ticket(), ticket().semanticDigest()};
    const auto accepted = coordinator->validate(good);
    EXPECT_TRUE(accepted.accepted);
    EXPECT_TRUE(accepted.stableReasons.empty());
    // 300 seconds after now, 1772352000000 + 300000 milliseconds, as returned by the
    // validateTicket callback.
    EXPECT_EQ(accepted.validUntilMilliseconds, 1772352300000);
    // Each validation issues a new evidence ID, even for an identical request.
    EXPECT_NE(accepted.evidenceID, coordinator->validate(good).evidenceID);
}

TEST_F(InteropCoordinatorTest, SubmitsAUnitOnceAndAnswersRepeatsWithTheSameJob) {
    const auto first = uploadAndSubmit();
    ASSERT_TRUE(first.opaqueRemoteReference);
    EXPECT_EQ(first.disposition, Contract::SubmissionDisposition::accepted);
    EXPECT_EQ(first.sourceSequence, 1u);
    EXPECT_EQ(first.confidence, 3);
    // The observation time is the test clock's now, in milliseconds.
    EXPECT_EQ(first.observedAtMilliseconds, 1772352000000);
    const std::string helperJobID = *first.opaqueRemoteReference;
    EXPECT_TRUE(helperJobID.starts_with("ptj_"));

    // The accepted submission is already durable under its helper job ID before the worker runs.
    const auto record = durableJobs->record(helperJobID);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, State::accepted);
    EXPECT_EQ(record->jobName, BridgePrintTaskInteropCoordinator::jobName(helperJobID));
    // PageSize A4 comes from the resolution; print-color-mode becomes the ticket's "color", and
    // orientation-requested becomes 3 for portrait.
    EXPECT_EQ(record->options, (Options{{"PageSize", "A4"}, {"print-color-mode", "color"}, {"orientation-requested", "3"}}))
        << "colour and orientation are the ticket's, whatever the resolution gave";
    EXPECT_EQ(record->copies, 2);
    EXPECT_EQ(record->documents.size(), 1u);
    EXPECT_EQ(std::filesystem::path(record->documents[0].filePath).filename(), "unit.pdf");
    // The document is the uploaded file in the unit's own folder under print-task-uploads, not in
    // a separate job folder.
    EXPECT_EQ(std::filesystem::path(record->stagingDirectoryPath).parent_path(), directory.path() / "jobs/print-task-uploads");
    EXPECT_EQ(record->configVersion, "print-task-v1");
    EXPECT_EQ(record->payloadFingerprint, unitDigest);
    // The validation ID is the unit's execution unit ID, and the payload fingerprint is the unit's
    // digest.
    EXPECT_EQ(record->validationID, "unit-1");

    // The worker hands it to CUPS; a repeat changes nothing and makes no second job.
    queue->runDue();
    EXPECT_EQ(durableJobs->record(helperJobID)->state, State::spooled);
    const auto again = uploadAndSubmit();
    EXPECT_EQ(again.opaqueRemoteReference, first.opaqueRemoteReference);
    // A repeat gets the same job but new evidence.
    EXPECT_NE(again.evidenceID, first.evidenceID);
    queue->runDue();
    // Across both queue runs the fake print system saw only one submission.
    EXPECT_EQ(port->callCount(testing::FakePrintSystemPort::Operation::submitDocuments), 1);
    EXPECT_EQ(durableJobs->record(helperJobID)->state, State::spooled);
    // Only one upload folder exists, so the repeated publish reused the first one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path() / "jobs/print-task-uploads"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(InteropCoordinatorTest, AutoOrientationLeavesTheChoiceToThePrinter) {
    Contract::ExecutionTicket unitTicket = ticket();
    unitTicket.orientation = "auto";
    const auto reply = uploadAndSubmit(unitTicket);
    // The resolved options carry orientation-requested 4, yet the record has no such key: auto
    // removes it instead of keeping the resolver's value.
    EXPECT_FALSE(durableJobs->record(*reply.opaqueRemoteReference)->options.contains("orientation-requested"));
}

TEST_F(InteropCoordinatorTest, RefusesSubmissionsThatDoNotMatchTheUploadedUnit) {
    const auto unit = uploads->publish(metadata(), unitBytes());
    const auto size = static_cast<std::int64_t>(unitBytes().size());
    Contract::UnitIdentity otherAttempt = identity();
    otherAttempt.attemptID = "attempt-2";
    std::string upperDigest(unitDigest);
    // Upper-cases the hex digest; the same value in another case is still refused, so the digest
    // is compared exactly.
    std::transform(upperDigest.begin(), upperDigest.end(), upperDigest.begin(), [](unsigned char c) { return std::toupper(c); });
    struct Row {
        std::string name;
        Contract::SubmitUnitRequest request;
        int status;
    };
    // A mismatch with the upload is a client error (400), and an upload reference never made is
    // not found (404).
    const std::vector<Row> rows{
        {"another attempt", {1, otherAttempt, std::string(unitDigest), size, unit.uploadReference}, 400},
        {"the digest in upper case", {1, identity(), upperDigest, size, unit.uploadReference}, 400},
        {"another byte count", {1, identity(), std::string(unitDigest), size - 1, unit.uploadReference}, 400},
        {"an upload never made", {1, identity(), std::string(unitDigest), size, "ptu_unknown"}, 404},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            coordinator->submit(row.request);
            ADD_FAILURE() << "submitted";
        } catch (...) {
            EXPECT_EQ(BridgeAPIErrorMapper::map(std::current_exception()).statusCode, row.status);
        }
    }
    // Ticket resolution never ran for any of these refusals, so the upload checks come before it.
    EXPECT_EQ(resolutions, 0);

    Contract::ExecutionTicket monochrome = ticket();
    monochrome.colorIntent = "monochrome";
    Contract::UnitIdentity second = identity();
    second.executionUnitID = "unit-2";
    Contract::UploadUnitMetadata monochromeUnit = metadata(monochrome);
    monochromeUnit.identity = second;
    const auto stored = uploads->publish(monochromeUnit, unitBytes());
    // The monochrome unit uploads without complaint, but its submission throws BridgeError,
    // because the colour check only happens when the unit is submitted.
    EXPECT_THROW(coordinator->submit({1, second, std::string(unitDigest), size, stored.uploadReference}), BridgeError);
    // The upload already names a helper job ID, yet no durable record exists under it.
    EXPECT_FALSE(durableJobs->record(stored.helperJobID));
}

TEST_F(InteropCoordinatorTest, ReportsTheJobsPhaseAndSettlesAPrintedJobAgainstCUPS) {
    // Without a reference, the coordinator cannot confirm any job for the unit.
    EXPECT_EQ(status(std::nullopt).phase, Contract::ExecutionPhase::outcomeUnknown);
    EXPECT_EQ(status(std::nullopt).stableReasons, std::vector<std::string>{std::string(Reason::referenceNotConfirmed)});
    EXPECT_EQ(status("ptj_unknown").stableReasons, std::vector<std::string>{std::string(Reason::referenceNotConfirmed)});

    const std::string helperJobID = *uploadAndSubmit().opaqueRemoteReference;
    Contract::UnitIdentity stranger = identity();
    stranger.idempotencyKey = "key-2";
    // An identity whose idempotency key differs from the unit's gets outcomeUnknown, not the job's
    // phase.
    EXPECT_EQ(coordinator->status({1, stranger, helperJobID}).phase, Contract::ExecutionPhase::outcomeUnknown);
    // Accepted but not yet run by the worker still counts as queued.
    EXPECT_EQ(status(helperJobID).phase, Contract::ExecutionPhase::queued);

    queue->runDue();
    const auto spooled = durableJobs->record(helperJobID);
    ASSERT_EQ(spooled->state, State::spooled);
    // Spooled in the print system is still queued from the phone's side.
    EXPECT_EQ(status(helperJobID).phase, Contract::ExecutionPhase::queued);
    // The CUPS job ID is stored as a decimal string; the fake port completes it as printed.
    port->completeJob(std::stoi(*spooled->cupsJobID));
    // This status request both answers completed and settles the durable record.
    const auto printed = status(helperJobID);
    EXPECT_EQ(printed.phase, Contract::ExecutionPhase::completed);
    EXPECT_TRUE(printed.stableReasons.empty());
    EXPECT_FALSE(printed.progressPermille);
    EXPECT_EQ(durableJobs->record(helperJobID)->state, State::completed) << "the record is settled";

    // Cancelling a completed unit is refused without touching the record.
    const auto rejected = coordinator->cancel({1, identity(), helperJobID});
    EXPECT_EQ(rejected.disposition, Contract::CancellationDisposition::rejected);
    EXPECT_EQ(rejected.stableReasons, std::vector<std::string>{std::string(Reason::alreadyTerminal)});
}

TEST_F(InteropCoordinatorTest, CancelsAJobStillToPrintButNeverOneCUPSHasPrinted) {
    const std::string helperJobID = *uploadAndSubmit().opaqueRemoteReference;
    // The worker has not run yet, so the job exists only as a durable record, and cancelling it is
    // confirmed at once.
    const auto confirmed = coordinator->cancel({1, identity(), helperJobID});
    EXPECT_EQ(confirmed.disposition, Contract::CancellationDisposition::confirmed);
    EXPECT_TRUE(confirmed.stableReasons.empty());
    EXPECT_EQ(status(helperJobID).phase, Contract::ExecutionPhase::canceled);
    queue->runDue();
    EXPECT_EQ(port->callCount(testing::FakePrintSystemPort::Operation::submitDocuments), 0) << "a canceled job never reaches CUPS";

    Contract::UnitIdentity second = identity();
    second.executionUnitID = "unit-2";
    // A second unit ID gives a separate job that the worker does submit.
    const std::string printedJob = *uploadAndSubmit(ticket(), second).opaqueRemoteReference;
    queue->runDue();
    port->completeJob(std::stoi(*durableJobs->record(printedJob)->cupsJobID));
    // Nobody asked for its status since it printed: cancel still finds it printed.
    const auto tooLate = coordinator->cancel({1, second, printedJob});
    EXPECT_EQ(tooLate.disposition, Contract::CancellationDisposition::rejected);
    EXPECT_EQ(tooLate.stableReasons, std::vector<std::string>{std::string(Reason::alreadyTerminal)});
    // The cancel attempt itself found the print and settled the record to completed.
    EXPECT_EQ(durableJobs->record(printedJob)->state, State::completed);

    // With no record behind the reference, the coordinator cannot say whether anything was
    // cancelled.
    const auto unknown = coordinator->cancel({1, identity(), "ptj_unknown"});
    EXPECT_EQ(unknown.disposition, Contract::CancellationDisposition::outcomeUnknown);
    EXPECT_EQ(unknown.stableReasons, std::vector<std::string>{std::string(Reason::cancelUnknown)});
}

TEST_F(InteropCoordinatorTest, AFailedJobReportsFailedWithItsReason) {
    // Every submission to the fake print system now throws this error.
    port->failOperation(testing::FakePrintSystemPort::Operation::submitDocuments,
                        std::make_exception_ptr(std::runtime_error("Zephrin submissions require a tracked [ZR-...] job name.")));
    const std::string helperJobID = *uploadAndSubmit().opaqueRemoteReference;
    // The worker's failed submission leaves the job failed, and status reports only
    // executionFailed.
    queue->runDue();
    const auto failed = status(helperJobID);
    EXPECT_EQ(failed.phase, Contract::ExecutionPhase::failed);
    EXPECT_EQ(failed.stableReasons, std::vector<std::string>{std::string(Reason::executionFailed)});
}

// A unit whose CUPS job is over is over for the phone too, whether the phone asks or only the periodic
// scan looks: completed when CUPS printed it, failed when CUPS aborted it or stopped it for its
// document, cancelled when someone cancelled it in CUPS; its tracked entry stops showing the queue
// busy. The record keeps an end that is for good, so the unit's folder can go; a job CUPS stopped, for
// its document or for the printer's sake, may still be released there and stays spooled. A job CUPS
// holds for the printer's sake is still queued.
TEST_F(InteropCoordinatorTest, AUnitWhoseCUPSJobIsOverIsOverWhetherThePhoneAsksOrOnlyTheScanLooks) {
    // The two stops differ only in the reason the fake port gives: job-completed-with-errors for
    // the document, printer-stopped for the printer.
    enum class End { printed, stoppedForItsDocument, aborted, canceledInCUPS, stoppedForThePrinter };
    struct Case {
        End end;
        Contract::ExecutionPhase phase;
        std::vector<std::string> reasons;
        BridgeJobState tracked;
        State recordState;
    };
    const std::vector<std::string> failedReasons{std::string(Reason::executionFailed)};
    // The record stays spooled for a document stop although the phone sees failed, and stays
    // spooled for a printer stop while the phone sees queued.
    const std::vector<Case> cases{
        {End::printed, Contract::ExecutionPhase::completed, {}, BridgeJobState::completed, State::completed},
        {End::stoppedForItsDocument, Contract::ExecutionPhase::failed, failedReasons, BridgeJobState::failed, State::spooled},
        {End::aborted, Contract::ExecutionPhase::failed, failedReasons, BridgeJobState::failed, State::failed},
        {End::canceledInCUPS, Contract::ExecutionPhase::canceled, {}, BridgeJobState::failed, State::canceled},
        {End::stoppedForThePrinter, Contract::ExecutionPhase::queued, {}, BridgeJobState::queued, State::spooled},
    };
    // The scan builds its own completion over the same stores, port, tracker and monitor as the
    // coordinator's.
    const BridgeEndedJobSettlement scan(tracker, durableJobs,
                                        std::make_shared<BridgeSpooledJobCompletion>(durableJobs, port, tracker, monitor, recording.support()),
                                        port, recording.support());
    // Each case runs once with the phone asking first and once with the scan settling first,
    // giving ten units in all.
    for (const bool phoneAsks : {true, false}) {
        for (const Case& entry : cases) {
            SCOPED_TRACE(std::string(phoneAsks ? "asked" : "scanned") + " " + std::to_string(static_cast<int>(entry.end)));
            // One unit per case, each with its own job.
            Contract::UnitIdentity unit = identity();
            // std::to_string(bool) gives "1" or "0", so names such as "unit-1-0" keep every unit,
            // and its job, distinct.
            unit.executionUnitID = "unit-" + std::to_string(phoneAsks) + "-" + std::to_string(static_cast<int>(entry.end));
            const std::string helperJobID = *uploadAndSubmit(ticket(), unit).opaqueRemoteReference;
            queue->runDue();
            const auto spooled = durableJobs->record(helperJobID);
            ASSERT_EQ(spooled->state, State::spooled);
            const std::string cupsID = *spooled->cupsJobID;
            BridgeJobTrackingValues tracked;
            tracked.queueName = "Office";
            tracked.jobID = cupsID;
            tracked.jobName = spooled->jobName;
            tracked.estimatedPages = 1;
            // Tracks the spooled job on the inspected tracker, so the test can check the tracked
            // state that settlement leaves behind.
            tracker->track(tracked);
            switch (entry.end) {
            case End::printed: port->completeJob(std::stoi(cupsID)); break;
            case End::stoppedForItsDocument:
                port->stopJob(std::stoi(cupsID), {"job-completed-with-errors"}, "The print file could not be opened.");
                break;
            case End::aborted: port->abortJob(std::stoi(cupsID)); break;
            // Cancelling in CUPS needs the queue, the job ID and the job's name.
            case End::canceledInCUPS: port->cancelJob("Office", cupsID, spooled->jobName); break;
            case End::stoppedForThePrinter: port->stopJob(std::stoi(cupsID), {"printer-stopped"}, "Paused"); break;
            }

            if (!phoneAsks) {
                // Only the periodic scan looks here; the phone's status comes after.
                scan.settleEndedJobs();
                EXPECT_EQ(durableJobs->record(helperJobID)->state, entry.recordState) << "before any phone asks";
            }
            const auto answered = coordinator->status({1, unit, helperJobID});
            EXPECT_EQ(answered.phase, entry.phase);
            EXPECT_EQ(answered.stableReasons, entry.reasons);
            EXPECT_EQ(tracker->trackedJob("Office", cupsID)->lastKnownState, entry.tracked);
            EXPECT_EQ(durableJobs->record(helperJobID)->state, entry.recordState);
            // A job that is over is not cancelled again.
            const bool over = entry.phase != Contract::ExecutionPhase::queued;
            const auto cancelled = coordinator->cancel({1, unit, helperJobID});
            // A job the printer stopped is still queued, so cancelling it is confirmed.
            EXPECT_EQ(cancelled.disposition, over ? Contract::CancellationDisposition::rejected : Contract::CancellationDisposition::confirmed);
        }
    }
}

// A unit whose queue was removed from CUPS (which cancels and purges the queue's jobs) has ended
// unprinted, whether the phone asks or only the scan looks: its record is canceled, its tracked entry
// ends, one line says why, and nothing asks CUPS about it again. A job of another queue that CUPS holds
// stays queued and can still be cancelled; a queue missing only from the bridge's own list is not removed.
TEST_F(InteropCoordinatorTest, AUnitWhoseQueueCUPSRemovedEndsCanceledOnce) {
    const BridgeEndedJobSettlement scan(tracker, durableJobs,
                                        std::make_shared<BridgeSpooledJobCompletion>(durableJobs, port, tracker, monitor, recording.support()),
                                        port, recording.support());
    // Submits a unit with its own execution unit ID on the given queue and returns that identity
    // with the job's helper job ID.
    const auto unitOn = [this](const std::string& queue, const std::string& executionUnitID) {
        Contract::ExecutionTicket unitTicket = ticket();
        unitTicket.queueReference = queue;
        Contract::UnitIdentity unit = identity();
        unit.executionUnitID = executionUnitID;
        return std::pair{unit, *uploadAndSubmit(unitTicket, unit).opaqueRemoteReference};
    };
    const auto [removedUnit, removedJob] = unitOn("Studio", "unit-removed");
    const auto [heldUnit, heldJob] = unitOn("Office", "unit-held");
    // One queue run spools both jobs.
    queue->runDue();
    const BridgeDurablePrintJobRecord spooled = *durableJobs->record(removedJob);
    ASSERT_EQ(spooled.state, State::spooled);
    BridgeJobTrackingValues tracked;
    tracked.queueName = "Studio";
    tracked.jobID = *spooled.cupsJobID;
    tracked.jobName = spooled.jobName;
    tracked.estimatedPages = 1;
    // The removed-queue job is tracked, so the settlement can end its tracked entry.
    tracker->track(tracked);

    // The bridge's own queue list never held "Studio": only CUPS's answer for the queue removes it.
    scan.settleEndedJobs();
    // Studio still exists in the print system, so the job stays spooled although the bridge's list
    // lacks that queue.
    EXPECT_EQ(durableJobs->record(removedJob)->state, State::spooled);

    port->removeQueue("Studio");
    // Counts over all lines recorded so far; no query may have failed, and the removal line is
    // counted so repeated scans can be shown not to log it again.
    const auto linesOfTheRemoval = [this] {
        const std::vector<std::string> names = recording.logNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "print_system_query_failed"), 0);
        return std::count(names.begin(), names.end(), "print_system_queue_removed");
    };
    // Three scans in a row still yield one removal line.
    for (int scans = 0; scans < 3; ++scans) scan.settleEndedJobs();
    EXPECT_EQ(durableJobs->record(removedJob)->state, State::canceled) << "before any phone asks";
    EXPECT_EQ(tracker->trackedJob("Studio", *spooled.cupsJobID)->lastKnownState, BridgeJobState::failed);
    EXPECT_EQ(coordinator->status({1, removedUnit, removedJob}).phase, Contract::ExecutionPhase::canceled);
    EXPECT_EQ(coordinator->cancel({1, removedUnit, removedJob}).disposition, Contract::CancellationDisposition::rejected);
    // One more scan, after the phone asked, adds no line either.
    scan.settleEndedJobs();
    EXPECT_EQ(linesOfTheRemoval(), 1);

    // The Office job is untouched by Studio's removal.
    EXPECT_EQ(coordinator->status({1, heldUnit, heldJob}).phase, Contract::ExecutionPhase::queued);
    EXPECT_EQ(coordinator->cancel({1, heldUnit, heldJob}).disposition, Contract::CancellationDisposition::confirmed);
    // The confirmed cancel reached the print system's copy of the job.
    EXPECT_TRUE(port->job(std::stoi(*durableJobs->record(heldJob)->cupsJobID))->canceled);

    // The phone may be the first to ask: its status finds the queue gone, once.
    const auto [askedUnit, askedJob] = unitOn("Office", "unit-asked");
    queue->runDue();
    // Office goes after this unit was spooled, and no scan has run since.
    port->removeQueue("Office");
    // The phone's status is the first to see the queue gone, and it cancels the record itself.
    EXPECT_EQ(coordinator->status({1, askedUnit, askedJob}).phase, Contract::ExecutionPhase::canceled);
    EXPECT_EQ(durableJobs->record(askedJob)->state, State::canceled);
    scan.settleEndedJobs();
    EXPECT_EQ(coordinator->status({1, askedUnit, askedJob}).phase, Contract::ExecutionPhase::canceled);
    // Two lines in all, one per removed queue, whoever noticed the removal first.
    EXPECT_EQ(linesOfTheRemoval(), 2);
}

// The routes between the HTTP surface and the coordinator.
class InteropRoutesTest : public InteropCoordinatorTest {
protected:
    // Builds a POST with the given body; the route functions take the request directly, and the
    // same request also serves the cancel and status routes here.
    HTTPRequest post(std::string body) const {
        HTTPRequest request = bridge_api_test::makeRequest("POST", "/interop/print-task/v1/submit");
        request.body = HTTPBody(std::move(body));
        return request;
    }

    // The status and reason code that the route's failure maps to; 200 when it answers.
    template <class Route>
    std::pair<int, std::string> answer(Route route) const {
        // Maps any exception as the HTTP surface would; a route that returns counts as 200 with no
        // reason code.
        try {
            route();
            return {200, ""};
        } catch (...) {
            const auto mapping = BridgeAPIErrorMapper::map(std::current_exception());
            return {mapping.statusCode, std::string(BridgeAPIConstants::rawValue(mapping.errorCode))};
        }
    }
};

TEST_F(InteropRoutesTest, TheHelloToldLimitsAreTheLimitsKept) {
    struct Row {
        std::int64_t bodyLimit;
        std::int64_t unitLimit;
        std::int64_t messageCap;
    };
    // In these rows the unit limit is the body limit capped at 67108864 bytes (64 MiB), and the
    // message cap is the body limit capped at 262144 bytes (256 KiB).
    for (const Row& row : {Row{209715200, 67108864, 262144}, Row{1048576, 1048576, 262144}, Row{100000, 100000, 100000}}) {
        SCOPED_TRACE(row.bodyLimit);
        const auto hello = BridgeAPIPrintTaskInterop::hello("1.2.0", row.bodyLimit);
        EXPECT_EQ(hello.protocolRange, (Contract::ProtocolRange{1, 0, 1}));
        EXPECT_EQ(hello.limits, (Contract::Limits{row.bodyLimit, 65536, row.unitLimit, true}));
        EXPECT_EQ(hello.limits.maximumUnitBytes, BridgePrintTaskUploadCustodyStore::maximumUnitBytesFor(row.bodyLimit))
            << "the custody store keeps the unit limit the hello tells";
        EXPECT_EQ(BridgeAPIPrintTaskInterop::maximumMessageBytes(row.bodyLimit), row.messageCap);
    }

    // The submit route takes a byte count up to the unit limit and no further.
    const auto submitted = [&](std::int64_t byteCount) {
        const Contract::SubmitUnitRequest request{1, identity(), std::string(unitDigest), byteCount, "ptu_unknown"};
        // Uses the largest body limit of the table, 209715200 bytes, whose unit limit is 67108864
        // bytes.
        return answer([&] { BridgeAPIPrintTaskInterop::submit(post(request.encode()), *coordinator, 209715200); });
    };
    // A byte count exactly at the unit limit passes the size check and fails only on the unknown
    // upload reference; one byte more is refused as a bad request.
    EXPECT_EQ(submitted(67108864), (std::pair<int, std::string>{404, "invalid-request"})) << "checked, then not found";
    EXPECT_EQ(submitted(67108865), (std::pair<int, std::string>{400, "invalid-request"}));
}

TEST_F(InteropRoutesTest, RefusesMalformedAndOversizedUnitRequests) {
    const auto size = static_cast<std::int64_t>(unitBytes().size());
    // Only encodes the request; the route decodes and checks it.
    const auto submit = [&](Contract::SubmitUnitRequest request) { return request.encode(); };
    Contract::UnitIdentity blank = identity();
    blank.attemptID.clear();
    // The wrapper adds 10 characters ({"pad":" is 8 and "} is 2), so the body is exactly 262144
    // bytes, the message cap for a 1 MiB body limit.
    const std::string padded = R"({"pad":")" + std::string(262144 - 10, 'x') + R"("})";
    ASSERT_EQ(padded.size(), 262144u);
    struct Row {
        std::string name;
        std::string body;
        int status;
        std::string reason;
    };
    // Every malformed field gives 400 invalid-request; only the body over the cap gives 413
    // request-too-large.
    const std::vector<Row> rows{
        {"an empty body", "", 400, "invalid-request"},
        {"not JSON", "{", 400, "invalid-request"},
        {"schema version 2", submit({2, identity(), std::string(unitDigest), size, "ptu_x"}), 400, "invalid-request"},
        {"an identifier missing", submit({1, blank, std::string(unitDigest), size, "ptu_x"}), 400, "invalid-request"},
        {"a negative byte count", submit({1, identity(), std::string(unitDigest), -1, "ptu_x"}), 400, "invalid-request"},
        {"an empty digest", submit({1, identity(), "", size, "ptu_x"}), 400, "invalid-request"},
        {"an empty upload reference", submit({1, identity(), std::string(unitDigest), size, ""}), 400, "invalid-request"},
        {"a body at the cap is read", padded, 400, "invalid-request"},
        {"a body over the cap is not", padded + " ", 413, "request-too-large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(answer([&] { BridgeAPIPrintTaskInterop::submit(post(row.body), *coordinator, 1 << 20); }),
                  (std::pair<int, std::string>{row.status, row.reason}));
    }

    const auto cancel = [&](std::string reference) {
        return answer([&] {
            BridgeAPIPrintTaskInterop::cancel(post(Contract::CancelRequest{1, identity(), std::move(reference)}.encode()), *coordinator, 1 << 20);
        });
    };
    // An empty reference is malformed, while an unknown one is answered with an unknown cancel
    // outcome.
    EXPECT_EQ(cancel("").first, 400);
    EXPECT_EQ(cancel("ptj_unknown").first, 200);
    // The JSON has no reference field at all, which the status route allows.
    const auto status = BridgeAPIPrintTaskInterop::status(post(R"({"schemaVersion":1,"identity":)" + identity().toJSON().dump() + "}"),
                                                          *coordinator, 1 << 20);
    EXPECT_EQ(status.phase, Contract::ExecutionPhase::outcomeUnknown) << "a status without a reference is answered";
}

TEST_F(InteropRoutesTest, ReadsTheUploadFromItsMetadataHeader) {
    // Builds an upload request that carries the metadata header only when one is given.
    const auto upload = [&](std::optional<std::string> header, std::string body) {
        HTTPRequest request = bridge_api_test::makeRequest("POST", "/interop/print-task/v1/upload");
        if (header) request.headers["x-zephrin-upload-metadata"] = *header;
        request.body = HTTPBody(std::move(body));
        return request;
    };
    // The base64 header value of the correct metadata, reused for the valid upload below.
    const std::string good = metadata().headerValue();
    Contract::UploadUnitMetadata wrong = metadata();
    // Metadata whose digest is of other bytes, so the fixture PDF does not match it.
    wrong.artifactDigest = sha256Hex("another document");
    Contract::UploadUnitMetadata unknownIdentity = metadata();
    unknownIdentity.identity.operationID.clear();
    struct Row {
        std::string name;
        std::optional<std::string> header;
        std::string body;
        int status;
    };
    // Every defect of the header, metadata or bytes is refused with 400.
    const std::vector<Row> rows{
        {"no metadata", std::nullopt, unitBytes(), 400},
        {"metadata that is not base64", "not base64!", unitBytes(), 400},
        {"base64 with a line break", good.substr(0, 8) + "\n" + good.substr(8), unitBytes(), 400},
        {"base64 of something else", "e30=", unitBytes(), 400},
        {"an identity the contract refuses", unknownIdentity.headerValue(), unitBytes(), 400},
        {"a digest of other bytes", wrong.headerValue(), unitBytes(), 400},
        {"bytes that are no PDF", good, "%PDX" + unitBytes().substr(4), 400},
        {"a byte count that differs", good, unitBytes() + "\n", 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(answer([&] { BridgeAPIPrintTaskInterop::upload(upload(row.header, row.body), *coordinator); }).first, row.status);
    }
    const auto stored = BridgeAPIPrintTaskInterop::upload(upload(good, unitBytes()), *coordinator);
    EXPECT_TRUE(stored.opaqueUploadReference.starts_with("ptu_"));
    // The expiry is the clock's now plus the custody store's 86400 seconds, in milliseconds.
    EXPECT_EQ(stored.expiresAtMilliseconds, 1772352000000 + 86400000);
    EXPECT_EQ(stored.artifactDigest, unitDigest);
    // Uploading the same unit again returns the same reference instead of a second upload.
    EXPECT_EQ(BridgeAPIPrintTaskInterop::upload(upload(good, unitBytes()), *coordinator).opaqueUploadReference, stored.opaqueUploadReference);

    Contract::UploadUnitMetadata otherTicket = metadata();
    otherTicket.ticket.copies = 3;
    // The identity was already uploaded with two copies; the same identity with three copies is
    // refused.
    EXPECT_EQ(answer([&] { BridgeAPIPrintTaskInterop::upload(upload(otherTicket.headerValue(), unitBytes()), *coordinator); }),
              (std::pair<int, std::string>{400, "invalid-request"}))
        << "one identity, other metadata";
}

TEST(BridgeAPIErrorMapperInteropTest, AClientsMistakeIsNeverAnInternalError) {
    using StoreError = BridgePrintTaskUploadCustodyStore::StoreError;
    struct Row {
        std::string name;
        std::exception_ptr error;
        int status;
        std::string reason;
    };
    // Client mistakes map to 400 invalid-request, except an expired unit (404) and a CUPS
    // validation failure (422 invalid-ticket); of these rows, only the store's write failure is a
    // 500.
    const std::vector<Row> rows{
        {"invalid upload", std::make_exception_ptr(StoreError(StoreError::Code::invalidUpload)), 400, "invalid-request"},
        {"identity mismatch", std::make_exception_ptr(StoreError(StoreError::Code::identityMismatch)), 400, "invalid-request"},
        {"no such unit", std::make_exception_ptr(StoreError(StoreError::Code::expired)), 404, "invalid-request"},
        {"a contract fault", std::make_exception_ptr(Contract::ContractError::invalidPayload()), 400, "invalid-request"},
        {"conflicting overrides", std::make_exception_ptr(Error::conflictingOption("MediaType")), 400, "invalid-request"},
        {"an unknown required extension", std::make_exception_ptr(Error::unsupportedRequiredExtension()), 400, "invalid-request"},
        {"copies beyond the limit",
         std::make_exception_ptr(PrintApplicationError(PrintApplicationErrorCode::cupsValidateJobFailed, "Copies must be between 1 and 9.")),
         422, "invalid-ticket"},
        {"a store that cannot write", std::make_exception_ptr(AtomicFileError(AtomicFileError::Code::write, "/x", 28)), 500, "unknown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto mapping = BridgeAPIErrorMapper::map(row.error);
        EXPECT_EQ(mapping.statusCode, row.status);
        EXPECT_EQ(BridgeAPIConstants::rawValue(mapping.errorCode), row.reason);
    }
}

} // namespace
} // namespace zephrin
