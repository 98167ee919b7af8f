/*
 * Exercises ticket validation over a fixture that wires a fake print system, a ticket shaper, a
 * capability snapshot cache, a validation cache and a queue monitor into one resolver, all reading
 * the same movable clock. Tests check the hashes and identifier a validation produces, reuse of
 * cached validations within their lifetime, and refusals raised before any CUPS call. Others cover
 * recomputing the hashes at submission time, rebuilding cached validations after driver options
 * change, and whether every shaped ticket passes the CUPS client's safety gate. Two tests run
 * against a private scheduler instead of the fake port.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketResolver.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePPDLocalization.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSPrintSystemAdapter.hpp"
#include "PrintTicketTestSupport.hpp"
#include "RecordingPrintApplicationSupport.hpp"
#include "Support/FakePrintSystemPort.hpp"
#include "Support/ManualSerialExecutor.hpp"
#include "Support/PrivateCupsd.hpp"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContentPlacement.hpp"
#include "ZephrinCUPSKit/ZRCUPSSafetyGate.hpp"
#include "ZephrinCUPSKit/ZRPPDFile.hpp"

#include <filesystem>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;
using Values = std::map<std::string, std::string>;
using Operation = testing::FakePrintSystemPort::Operation;

// Fixed starting instant for every fixture clock, so expiry times such as start + 300s can be
// asserted exactly.
const TimePoint start = TimePoint(std::chrono::seconds(1'700'000'000));

// Ticket resolution over queues, driver options and CUPS answers that the test sets, on a clock it
// moves; the queues' last scan found them idle.
struct ResolverFixture {
    // Returned by every clock lambda below. Changing it alone leaves the queues' last scan at its
    // old time; advanceTo moves both.
    TimePoint now = start;
    // Two queues: the constructor gives the first generic driver options and the second
    // photo-driver options.
    std::vector<BridgeQueue> queues{{"Office", "Office", "Generic", "usb://Generic/1"}, {"Epson", "Epson", "Epson", "usb://Epson/1"}};
    std::shared_ptr<testing::FakePrintSystemPort> port = std::make_shared<testing::FakePrintSystemPort>();
    testing::RecordingPrintApplicationSupport recording;
    std::shared_ptr<BridgeQueueDirectory> directory = std::make_shared<BridgeQueueDirectory>(queues);
    std::shared_ptr<CachedBridgeState> cachedState = std::make_shared<CachedBridgeState>(queues);
    // The PPD reader stub gives no localized labels and, for every queue, one borderless page size
    // with a 1.02 scaling factor.
    std::shared_ptr<BridgeTicketShaper> shaper = std::make_shared<BridgeTicketShaper>(
        port,
        PrintQueuePPDReader{[](const std::string&) { return PPDLocalizedLabels::empty(); },
                            [](const std::string&) { return PPDPageSizeMetadata{{{"4x6.Borderless", 1.02}}}; }},
        recording.support());
    std::shared_ptr<BridgeTicketValidationCache> validations = std::make_shared<BridgeTicketValidationCache>();
    // Snapshots read option definitions through the shaper and share the validation cache that is
    // also handed to the resolver.
    std::shared_ptr<BridgeQualityCapabilitySnapshotCache> snapshots = std::make_shared<BridgeQualityCapabilitySnapshotCache>(
        [this] { return now; }, [this](const std::string& queue) { return shaper->cupsOptionDefinitions(queue); }, validations);
    // The evidence stubs return empty snapshots and no IPP state, so these tests steer queue
    // status only through cachedState.
    std::shared_ptr<PrintQueueMonitor> monitor = std::make_shared<PrintQueueMonitor>(
        directory, cachedState,
        PrintQueueEvidencePort{[](const std::vector<BridgeQueue>&) { return PhysicalPrinterEvidenceSnapshot{}; },
                               [](const std::vector<std::string>&) { return PhysicalPrinterEvidenceSnapshot{}; },
                               [](const std::string&, bool) { return std::optional<IPPPrinterStateEvidence>(); }},
        PrintApplicationQueueRefreshPort{}, std::make_shared<testing::ManualSerialExecutor>(), [this] { return now; }, recording.support());
    // The 9 matches the refusal "Copies must be between 1 and 9" that an intent with 10 copies
    // gets below. The identifier source always returns "ID".
    BridgeTicketResolver resolver{{directory, monitor, snapshots, validations, shaper, port}, 9,
                                  PrintApplicationRuntime{[this] { return now; }, [] { return std::string("ID"); }},
                                  recording.support()};

    ResolverFixture() {
        // Each queue gets its driver options before any validation reads them through the port.
        port->setDriverOptionRecords("Office", testing::driverOptionRecords(testing::genericOptions()));
        port->setDriverOptionRecords("Epson", testing::driverOptionRecords(testing::epsonPhotoOptions()));
        // Both queues start idle as of start; tests that need an offline queue overwrite this.
        cachedState->update({{"Office", QueueStatus::idle}, {"Epson", QueueStatus::idle}}, start);
    }

    static PrintApplicationTicketIntent officeIntent() {
        PrintApplicationTicketIntent intent;
        intent.queueName = "Office";
        intent.paperSize = "fourBySix";
        intent.paperType = "glossy";
        intent.printQuality = "best";
        intent.copies = 2;
        intent.contentPlacement = "pageCanvas";
        intent.documentFormat = "image/jpeg";
        // The override must name an option the generic driver offers. It appears as
        // expert_option.MediaType in the requested values and as cups_options.MediaType in the
        // applied ones.
        intent.optionOverrides = {{"MediaType", "Glossy"}};
        // The submission identifier feeds the validation identifier: clearing it changes
        // validationID, as the first test shows.
        intent.submissionID = "S-1";
        return intent;
    }

    // Moves the clock; the queues were just scanned again and are still idle.
    void advanceTo(TimePoint time) {
        now = time;
        // Rewriting the same statuses stamped with the new time keeps the last scan current.
        cachedState->update(cachedState->statuses(), now);
    }

    // The error that validating the intent throws; none when it is accepted.
    std::optional<PrintApplicationError> refusal(const PrintApplicationTicketIntent& intent) {
        try {
            // Errors of any other type propagate and fail the test.
            resolver.validateTicket({intent});
        } catch (const PrintApplicationError& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST(BridgeTicketResolverTest, ResolvesTheIntentIntoHashedValuesAndAValidationIdentifier) {
    ResolverFixture fixture;
    // The intent is wrapped in braces because validateTicket takes a request object built from it.
    const BridgeTicketValidation validation = fixture.resolver.validateTicket({ResolverFixture::officeIntent()});

    // Requested values record what was asked for, with flags as 0 and 1. The override is prefixed
    // expert_option.
    const Values requested{{"content_placement", "pageCanvas"}, {"copy_count", "2"},       {"expert_option.MediaType", "Glossy"},
                           {"paper_size", "fourBySix"},        {"paper_type", "glossy"},  {"print_quality", "best"},
                           {"queue", "Office"},                {"requires_physical_page_scaling", "0"}, {"uses_borderless", "0"}};
    // Applied values carry the driver mapping under cups_options. The generic driver turns
    // fourBySix into PageSize 4x6 and best into 600dpi. Borderless is false because the intent
    // never asks for it.
    const Values applied{{"applied_borderless", "false"},       {"copy_count", "2"},
                         {"cups_options.MediaType", "Glossy"},  {"cups_options.PageSize", "4x6"},
                         {"cups_options.Resolution", "600dpi"}, {"cups_options.media-type", "photographic-glossy"},
                         {"detected_profile_id", "none"},       {"mapping_source", "generic-cups"},
                         {"page_size", "4x6"},                  {"paper_size", "fourBySix"},
                         {"paper_type", "glossy"},              {"print_quality", "best"},
                         {"profile_id", "none"},                {"profile_used", "false"},
                         {"queue", "Office"},                   {"requested_borderless", "false"}};
    EXPECT_EQ(validation.appliedTicketStringValues, applied);
    // Hashes computed independently (Python's hashlib over the sorted "key=value" lines).
    EXPECT_EQ(BridgeTicketResolver::ticketHash(requested), "sha256:2549757bfbe61d35c4ee9b92edb787f0c9e72e06d1adf768278c253a3ab8dbb1");
    EXPECT_EQ(validation.requestedTicketHash, "sha256:2549757bfbe61d35c4ee9b92edb787f0c9e72e06d1adf768278c253a3ab8dbb1");
    // The resolved hash is built from the applied values, so it differs from the requested hash
    // for the same intent.
    EXPECT_EQ(validation.resolvedTicketHash, "sha256:cd3b87de88231df33c682af933bdf8b4c08a377493880231358698f681323856");
    // The identifier changes across time buckets and when the submission identifier is cleared,
    // while both hashes stay the same.
    EXPECT_EQ(validation.validationID, "sha256:60b162e4a11a741404ffc9ab3968695d7f02146b560e63111d2953476fa4c00c");
    EXPECT_TRUE(validation.canSubmit);
    EXPECT_EQ(validation.message, "Lumeko助手已验证本次打印参数。");
    EXPECT_EQ(validation.reasonCode, std::nullopt);
    // A validation expires 300 seconds after the clock reading at which it was answered.
    EXPECT_EQ(validation.expiresAt, start + 300s);
    EXPECT_EQ(validation.appliedTicket.pageSize, "4x6");
    // The CUPS answer is echoed as flat strings: each sent option appears under an option. prefix,
    // and the printer URI is built from the queue name.
    EXPECT_EQ(validation.cupsValidation,
              (Values{{"operation", "Validate-Job"},
                      {"printer_uri", "ipp://localhost/printers/Office"},
                      {"document_format", "image/jpeg"},
                      {"copies", "2"},
                      {"status", "passed"},
                      {"ipp_status_message", "successful-ok"},
                      {"option.MediaType", "Glossy"},
                      {"option.PageSize", "4x6"},
                      {"option.Resolution", "600dpi"},
                      {"option.media-type", "photographic-glossy"}}));

    // An accepted validation records one audit, and both caches report a miss on this first
    // request. The resolved hash is shortened in the audit to its first five digits followed by an
    // ellipsis.
    const PrintApplicationAuditEvent audit = fixture.recording.audits().at(0);
    EXPECT_EQ(audit.name, PrintApplicationAuditEventName::ticketValidationAccepted);
    EXPECT_EQ(audit.submissionID, "S-1");
    EXPECT_EQ(audit.fields.at("ticketValidationCacheStatus"), "miss");
    EXPECT_EQ(audit.fields.at("capabilityCacheStatus"), "miss");
    EXPECT_EQ(audit.fields.at("resolvedTicketHash"), "sha256:cd3b8...");

    // Without a submission identifier the identifier hashes the empty text.
    PrintApplicationTicketIntent anonymous = ResolverFixture::officeIntent();
    anonymous.submissionID.reset();
    // The anonymous request reuses the cached CUPS answer but still gets a different identifier.
    EXPECT_EQ(fixture.resolver.validateTicket({anonymous}).validationID,
              "sha256:b2cce890523743794b38d317f12c247087301e7e69536ca10444c687bb8ccf63");
}

TEST(BridgeTicketResolverTest, AnEqualRequestWithinFiveMinutesIsAnsweredFromTheCache) {
    ResolverFixture fixture;
    const BridgeTicketValidation first = fixture.resolver.validateTicket({ResolverFixture::officeIntent()});
    // Ten seconds later the same intent is answered from the cache with no second Validate-Job
    // call. Expiry moves to start + 310s, that is 300 seconds from the new request.
    fixture.advanceTo(start + 10s);
    const BridgeTicketValidation second = fixture.resolver.validateTicket({ResolverFixture::officeIntent()});
    EXPECT_EQ(fixture.port->callCount(Operation::validateJob), 1);
    EXPECT_EQ(second.validationID, first.validationID);
    EXPECT_EQ(second.resolvedTicketHash, first.resolvedTicketHash);
    EXPECT_EQ(second.cupsValidation, first.cupsValidation);
    EXPECT_EQ(second.expiresAt, start + 310s);
    EXPECT_EQ(fixture.recording.audits().at(1).fields.at("ticketValidationCacheStatus"), "hit");

    // Across a time bucket the identifier changes while the hashes stay.
    fixture.advanceTo(start + 200s);
    // At 200 seconds the entry made at start is still within its 300-second life and is served
    // again. The identifier differs only because the time bucket changed.
    const BridgeTicketValidation later = fixture.resolver.validateTicket({ResolverFixture::officeIntent()});
    EXPECT_NE(later.validationID, first.validationID);
    EXPECT_EQ(later.resolvedTicketHash, first.resolvedTicketHash);
    EXPECT_EQ(fixture.port->callCount(Operation::validateJob), 1);

    // Another override value is another request: both hashes and the identifier change.
    PrintApplicationTicketIntent plain = ResolverFixture::officeIntent();
    // The generic driver offers Plain, so this new request reaches CUPS as the second Validate-Job
    // call.
    plain.optionOverrides = {{"MediaType", "Plain"}};
    const BridgeTicketValidation other = fixture.resolver.validateTicket({plain});
    EXPECT_NE(other.requestedTicketHash, later.requestedTicketHash);
    EXPECT_NE(other.resolvedTicketHash, later.resolvedTicketHash);
    EXPECT_EQ(fixture.port->callCount(Operation::validateJob), 2);

    // CUPS judges every document format on its own.
    PrintApplicationTicketIntent pdf = ResolverFixture::officeIntent();
    // The document format is not among the requested values listed earlier, yet the cache keeps
    // formats apart, giving a third call.
    pdf.documentFormat = "application/pdf";
    const BridgeTicketValidation pdfValidation = fixture.resolver.validateTicket({pdf});
    EXPECT_EQ(fixture.port->callCount(Operation::validateJob), 3);
    EXPECT_EQ(pdfValidation.cupsValidation.at("document_format"), "application/pdf");
}

TEST(BridgeTicketResolverTest, RefusalsComeBeforeCUPSAndLeaveNothingBehind) {
    ResolverFixture fixture;
    struct Row {
        const char* name;
        std::function<void(PrintApplicationTicketIntent&)> change;
        PrintApplicationErrorCode code;
        std::string message;
    };
    // Each row changes one field of the office intent. All rows share one fixture, and the call
    // count after the loop shows none of them reached CUPS.
    const std::vector<Row> rows{
        {"unknown queue", [](auto& intent) { intent.queueName = "Lab"; }, PrintApplicationErrorCode::queueNotFound,
         "Mac 上未找到打印队列 Lab。"},
        {"too many copies", [](auto& intent) { intent.copies = 10; }, PrintApplicationErrorCode::cupsValidateJobFailed,
         "Lumeko助手验证打印参数失败：Copies must be between 1 and 9."},
        {"unknown option", [](auto& intent) { intent.optionOverrides = {{"Duplex", "None"}}; }, PrintApplicationErrorCode::validationMismatch,
         "当前打印机不支持参数 Duplex，请重新选择配置详情。"},
        {"printer offline", [](auto& intent) { intent.queueName = "Epson"; }, PrintApplicationErrorCode::printerOffline,
         "Mac 当前检测到这台打印机处于离线状态，请先恢复打印机连接后再提交。"},
    };
    // Marks the second queue offline so the row that switches to it is refused as offline.
    fixture.cachedState->update({{"Office", QueueStatus::idle}, {"Epson", QueueStatus::offline}}, start);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PrintApplicationTicketIntent intent = ResolverFixture::officeIntent();
        row.change(intent);
        const auto error = fixture.refusal(intent);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), row.code);
        EXPECT_EQ(error->publicMessage(), row.message);
    }
    EXPECT_EQ(fixture.port->callCount(Operation::validateJob), 0);

    // Once CUPS itself fails, the runtime_error text becomes both the diagnostic message and the
    // suffix of the public message, and the original exception stays attached.
    fixture.port->failOperation(Operation::validateJob, std::make_exception_ptr(std::runtime_error("client-error-bad-request")));
    const auto refused = fixture.refusal(ResolverFixture::officeIntent());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code(), PrintApplicationErrorCode::cupsValidateJobFailed);
    EXPECT_EQ(refused->publicMessage(), "Lumeko助手验证打印参数失败：client-error-bad-request");
    EXPECT_EQ(refused->diagnosticMessage(), "client-error-bad-request");
    EXPECT_NE(refused->underlyingError(), nullptr);
    // Neither the refusals nor the failed CUPS call stored a validation or wrote an audit.
    EXPECT_EQ(fixture.validations->count(), 0u);
    EXPECT_TRUE(fixture.recording.audits().empty());
}

TEST(BridgeTicketResolverTest, ASubmissionRecomputesTheValidatedHashesWithTheSameBuilders) {
    ResolverFixture fixture;
    const PrintApplicationTicketIntent intent = ResolverFixture::officeIntent();
    const BridgeTicketValidation validation = fixture.resolver.validateTicket({intent});

    // What the submission pipeline does: the same resolution and the same value builders.
    const BridgeTicketResolution resolution =
        fixture.resolver.resolveTicket(intent, fixture.snapshots->printerCapabilitySnapshot(intent.queueName, false));
    // S-1 appears twice: once as the submission and once as the submission the validation was made
    // for. The rows below vary the latter.
    const PrintSubmissionValidationClaim claim{"S-1", "S-1", validation.validationID, validation.requestedTicketHash,
                                               validation.resolvedTicketHash};
    // With matching hashes and queue, the result echoes the submission, the validation identifier
    // and both hashes.
    EXPECT_EQ(BridgeTicketResolver::validateSubmissionTicket(claim, "Office", resolution.requestedValues, resolution.appliedValues, true),
              (BridgeSubmissionValidation{"S-1", validation.validationID, validation.requestedTicketHash, validation.resolvedTicketHash}));

    PrintApplicationTicketIntent moreCopies = intent;
    moreCopies.copies = 3;
    // Three copies change both the requested and the applied values, so neither hash matches the
    // claim any more.
    const BridgeTicketResolution changed =
        fixture.resolver.resolveTicket(moreCopies, fixture.snapshots->printerCapabilitySnapshot(intent.queueName, false));

    struct Row {
        const char* name;
        PrintSubmissionValidationClaim claim;
        Values requested;
        Values applied;
        std::string queue;
        std::optional<PrintApplicationErrorCode> code;
        std::string message;
    };
    PrintSubmissionValidationClaim otherSubmission = claim;
    otherSubmission.validationSubmissionID = "S-2";
    PrintSubmissionValidationClaim emptyValidationSubmission = claim;
    emptyValidationSubmission.validationSubmissionID = "";
    PrintSubmissionValidationClaim noValidation = claim;
    noValidation.validationID = "";
    // A requested-hash mismatch says the parameters changed after validation. A mismatch of only
    // the resolved hash says the helper's resolution differs. Another validation submission is
    // refused, while an empty one skips that comparison. An empty validationID means no snapshot,
    // and an empty queue is caught only after the hashes match.
    const std::vector<Row> rows{
        {"another copy count", claim, changed.requestedValues, changed.appliedValues, "Office", PrintApplicationErrorCode::validationMismatch,
         "本次打印参数在验证后发生变化，请重新点击打印。"},
        {"applied values differ", claim, resolution.requestedValues, changed.appliedValues, "Office",
         PrintApplicationErrorCode::validationMismatch, "Lumeko助手解析出的打印参数和验证结果不一致，请重新点击打印。"},
        {"another submission", otherSubmission, resolution.requestedValues, resolution.appliedValues, "Office",
         PrintApplicationErrorCode::validationMismatch, "本次打印验证快照与提交任务不一致，请重新点击打印。"},
        {"empty validation submission is not compared", emptyValidationSubmission, resolution.requestedValues, resolution.appliedValues,
         "Office", std::nullopt, ""},
        {"no validation", noValidation, resolution.requestedValues, resolution.appliedValues, "Office",
         PrintApplicationErrorCode::missingValidationSnapshot, "本次打印缺少参数验证快照，请重新点击打印。"},
        {"empty queue after the hashes", claim, resolution.requestedValues, resolution.appliedValues, "",
         PrintApplicationErrorCode::missingQueueHeader, "当前缺少目标打印队列信息。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            BridgeTicketResolver::validateSubmissionTicket(row.claim, row.queue, row.requested, row.applied, true);
            // Reached only when nothing was thrown; only the row with no expected code may get
            // here.
            EXPECT_FALSE(row.code.has_value());
        } catch (const PrintApplicationError& error) {
            EXPECT_EQ(error.code(), row.code);
            EXPECT_EQ(error.publicMessage(), row.message);
        }
    }
    // With the last argument false nothing is checked and nullopt comes back, even for an empty
    // claim and empty values.
    EXPECT_EQ(BridgeTicketResolver::validateSubmissionTicket({}, "Office", {}, {}, false), std::nullopt);
}

TEST(BridgeTicketResolverTest, ACapabilityChangeRedoesOnlyTheValidationsThatStillHold) {
    ResolverFixture fixture;
    PrintApplicationTicketIntent plain = ResolverFixture::officeIntent();
    plain.optionOverrides.clear();
    PrintApplicationTicketIntent glossy = ResolverFixture::officeIntent();
    PrintApplicationTicketIntent lowResolution = ResolverFixture::officeIntent();
    lowResolution.optionOverrides = {{"Resolution", "300dpi"}};
    // Three cached validations on Office: no override, the glossy override and a 300dpi override.
    for (const auto& intent : {plain, glossy, lowResolution}) fixture.resolver.validateTicket({intent});
    ASSERT_EQ(fixture.validations->count(), 3u);

    // Nothing changed: nothing is redone.
    fixture.advanceTo(start + 20s);
    // All three counts stay zero because the driver options are unchanged, so CUPS is not asked
    // again.
    EXPECT_EQ(fixture.resolver.refreshCapabilityAndTicketCache("Office"), (BridgeTicketValidationCacheRefreshResult{0, 0, 0}));
    EXPECT_EQ(fixture.port->callCount(Operation::validateJob), 3);

    // The driver no longer offers glossy media: that validation cannot be redone.
    auto options = testing::genericOptions();
    // Restricting MediaType to Plain breaks only the glossy override. The other two entries are
    // redone, adding two Validate-Job calls (3 to 5), and {3, 2, 1} matches three entries, two
    // rebuild logs and one failure log.
    options["MediaType"].values = {"Plain"};
    fixture.port->setDriverOptionRecords("Office", testing::driverOptionRecords(options));
    fixture.advanceTo(start + 30s);
    EXPECT_EQ(fixture.resolver.refreshCapabilityAndTicketCache("Office"), (BridgeTicketValidationCacheRefreshResult{3, 2, 1}));
    EXPECT_EQ(fixture.validations->count(), 2u);
    EXPECT_EQ(fixture.port->callCount(Operation::validateJob), 5);
    const auto names = fixture.recording.logNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "ticket_validation_cache_rebuilt"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ticket_validation_cache_rebuild_failed"), 1);
    // Rebuilt entries keep their document format and are stamped with the refresh time, so their
    // lifetime restarts.
    for (const auto& [key, entry] : fixture.validations->validEntries("Office", fixture.now)) {
        EXPECT_EQ(entry.cupsValidation.at("document_format"), "image/jpeg");
        EXPECT_EQ(entry.createdAt, fixture.now);
    }
    // A request repeated after the change finds its validation ready.
    fixture.resolver.validateTicket({plain});
    // The count stays at 5, so the rebuilt entry answered the plain intent.
    EXPECT_EQ(fixture.port->callCount(Operation::validateJob), 5);

    // A queue whose snapshot had expired has nothing to compare with: nothing is redone.
    fixture.port->setDriverOptionRecords("Office", testing::driverOptionRecords(testing::genericOptions()));
    // The options are put back, which is a real change, yet at 700 seconds the refresh still
    // reports zeros.
    fixture.advanceTo(start + 700s);
    EXPECT_EQ(fixture.resolver.refreshCapabilityAndTicketCache("Office"), (BridgeTicketValidationCacheRefreshResult{0, 0, 0}));
}

// The option records the CUPS client reads from a PPD file.
std::vector<PrintSystemRecord> ppdOptionRecords(const std::string& fileName) {
    // ZEPHRIN_TEST_SOURCE_DIR locates the test sources. A fixture that cannot be read throws, so
    // the test fails at once instead of running with no options.
    const auto options = ZRReadLocalizedPPDOptions(std::filesystem::path(ZEPHRIN_TEST_SOURCE_DIR) / "Fixtures" / fileName);
    if (!options) throw std::runtime_error("cannot read " + fileName);
    std::vector<PrintSystemRecord> records;
    for (const ZRPPDOption& option : *options) {
        PrintSystemRecord choices = PrintSystemRecord::array();
        for (const ZRPPDChoice& choice : option.choices)
            choices.push_back({{"choice", choice.choice}, {"text", choice.text}, {"marked", choice.marked ? 1 : 0}});
        records.push_back({{"keyword", option.keyword}, {"default", option.defaultChoice}, {"text", option.text}, {"choices", choices}});
    }
    return records;
}

// Every ticket the service shapes by itself, whatever the phone's quality choices and placement,
// is one the CUPS client's safety gate lets through, on every driver the tests know.
TEST(BridgeTicketResolverTest, EveryTicketTheServiceShapesPassesTheCUPSSafetyGate) {
    struct Driver {
        const char* name;
        const char* queue;
        std::vector<PrintSystemRecord> records;
    };
    const std::vector<Driver> drivers{
        {"Epson options spelling fill \"Fill\"", "Epson", testing::driverOptionRecords(testing::epsonPhotoOptions())},
        {"generic options", "Office", testing::driverOptionRecords(testing::genericOptions())},
        {"escpr PPD", "Epson", ppdOptionRecords("epson-artisan-1430-escpr.ppd")},
        {"borderless photo PPD", "Office", ppdOptionRecords("borderless-photo.ppd")},
    };
    // Counts every combination, so a loop that ran short shows up in the final total.
    int resolved = 0;
    for (const Driver& driver : drivers) {
        // A fresh fixture per driver, so one driver's cached validations and options never serve
        // another.
        ResolverFixture fixture;
        fixture.port->setDriverOptionRecords(driver.queue, driver.records);
        for (const char* paperSize : {"a4", "fiveInch", "fourBySix", "fiveBySeven"})
            for (const char* paperType : {"plain", "glossy", "matte"})
                for (const char* quality : {"standard", "best", "proof"})
                    for (const bool borderless : {false, true})
                        for (const bool physicalScaling : {false, true})
                            for (const std::string_view placement :
                                 {BridgeImageBundleContentPlacement::pageCanvas, BridgeImageBundleContentPlacement::imagePayloadInsidePrintableRect}) {
                                PrintApplicationTicketIntent intent;
                                intent.queueName = driver.queue;
                                intent.paperSize = paperSize;
                                intent.paperType = paperType;
                                intent.printQuality = quality;
                                intent.usesBorderlessMedia = borderless;
                                intent.requiresPhysicalPageScaling = physicalScaling;
                                intent.contentPlacement = std::string(placement);
                                intent.documentFormat = "image/jpeg";
                                SCOPED_TRACE(std::string(driver.name) + ": " + paperSize + " " + paperType + " " + quality +
                                             (borderless ? " borderless" : "") + (physicalScaling ? " scaled" : "") + " " + intent.contentPlacement);
                                // Each intent must first be accepted by validation; a refusal
                                // stops this driver's run and prints both of its messages.
                                const auto refusal = fixture.refusal(intent);
                                ASSERT_FALSE(refusal.has_value()) << refusal->publicMessage() << " " << refusal->diagnosticMessage().value_or("");
                                const BridgeTicketResolution resolution =
                                    fixture.resolver.resolveTicket(intent, fixture.snapshots->printerCapabilitySnapshot(driver.queue, false));
                                // The applied CUPS options then go through the client's own safety
                                // gate, which throws on any option it would block.
                                EXPECT_NO_THROW(ZRCUPSValidateOptions(resolution.appliedTicket.cupsOptions));
                                ++resolved;
                            }
    }
    // 4 drivers × 4 sizes × 3 types × 3 qualities × 2 borderless × 2 scaling × 2 placements =
    // 1152.
    EXPECT_EQ(resolved, 4 * 4 * 3 * 3 * 2 * 2 * 2);
}

TEST(BridgeTicketResolverTest, PrinterAddressesAreEncodedPathSegments) {
    EXPECT_EQ(BridgeTicketResolver::cupsPrinterURI("Office_2"), "ipp://localhost/printers/Office_2");
    // A space becomes %20 and the slash %2F, so a queue name stays within one path segment.
    EXPECT_EQ(BridgeTicketResolver::cupsPrinterURI("A B/C"), "ipp://localhost/printers/A%20B%2FC");
}

// The real escpr queue through the private scheduler: CUPS itself accepts the resolved ticket.
TEST(BridgeTicketResolverSchedulerTest, CUPSValidatesTheResolvedTicketOfTheEscprQueue) {
    // Starts or reuses the shared private scheduler; cupsSetServer(nullptr) returns the client to
    // its default server so that it reaches that scheduler.
    testing::PrivateCupsd::shared();
    cupsSetServer(nullptr);
    const std::string queue = testing::PrivateCupsd::escprQueue;
    ResolverFixture fixture;
    ZRCUPSRateLimiter limiter;
    auto adapter = std::make_shared<CUPSPrintSystemAdapter>(std::make_shared<ZRCUPSClient>(limiter), nullptr);
    // The fixture's directory and state are pointed at the scheduler's queue, but this resolver
    // gets its own shaper, snapshots and port over the real adapter.
    fixture.directory->replace({{queue, "Epson XP-850", "Epson", std::nullopt}});
    fixture.cachedState->update({{queue, QueueStatus::idle}}, start);
    // The system PPD reader takes labels and page sizes from the queue's installed PPD.
    auto shaper = std::make_shared<BridgeTicketShaper>(adapter, PrintQueuePPDReader::system(), fixture.recording.support());
    auto snapshots = std::make_shared<BridgeQualityCapabilitySnapshotCache>(
        [&fixture] { return fixture.now; }, [shaper](const std::string& name) { return shaper->cupsOptionDefinitions(name); },
        fixture.validations);
    const BridgeTicketResolver resolver{{fixture.directory, fixture.monitor, snapshots, fixture.validations, shaper, adapter}, 9,
                                        PrintApplicationRuntime{[&fixture] { return fixture.now; }, [] { return std::string("ID"); }},
                                        fixture.recording.support()};
    PrintApplicationTicketIntent intent = ResolverFixture::officeIntent();
    intent.queueName = queue;
    // A driver-specific MediaType choice, which CUPS must accept and echo back under
    // option.MediaType.
    intent.optionOverrides = {{"MediaType", "PLATINA_HIGH"}};
    intent.contentPlacement = "imagePayloadInsidePrintableRect";
    const BridgeTicketValidation validation = resolver.validateTicket({intent});
    EXPECT_EQ(validation.cupsValidation.at("status"), "passed");
    EXPECT_EQ(validation.cupsValidation.at("ipp_status_message"), "successful-ok");
    EXPECT_EQ(validation.cupsValidation.at("option.MediaType"), "PLATINA_HIGH");
    EXPECT_EQ(validation.cupsValidation.at("printer_uri"), "ipp://localhost/printers/" + queue);
}

} // namespace
} // namespace zephrin
