/*
 * Tests how the ticket shaper turns a translated quality ticket into ordered CUPS option arguments
 * for each driver family. They check expert overrides against the driver and the safety gate, and
 * show a PageSize override switching borderless media and its extra options. They also cover when
 * print-scaling is added and how the borderless scaling factor and driver option definitions are
 * read. One fixture feeds the shaper a fake print system and a fixed page-size table; a scheduler
 * fixture repeats the shaping against real queues.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketTranslator.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeCUPSOptionMapper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketShaper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePPDLocalization.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSPrintSystemAdapter.hpp"
#include "PrintTicketTestSupport.hpp"
#include "RecordingPrintApplicationSupport.hpp"
#include "Support/FakePrintSystemPort.hpp"
#include "Support/PrivateCupsd.hpp"

#include <gtest/gtest.h>

#include <cups/cups.h>

namespace zephrin {
namespace {

using testing::optionDefinition;
using Options = std::vector<std::string>;

// The last two intent fields are fixed at "fill" and "auto" and are never varied by these tests.
PrintQualityIntent intentOf(const std::string& paperSize, const std::string& paperType, const std::string& quality, bool borderless) {
    return PrintQualityIntent{paperSize, paperType, quality, borderless, "fill", "auto"};
}

// A shaper over the fake print system and PPD page sizes the test sets.
struct ShaperFixture {
    std::shared_ptr<testing::FakePrintSystemPort> port = std::make_shared<testing::FakePrintSystemPort>();
    // 4x6.Borderless has a factor of 1.02 and A4.Borderless one of 1.0001. The second is too small
    // for the shaper to report.
    PPDPageSizeMetadata pageSizes{{{"4x6.Borderless", 1.02}, {"A4.Borderless", 1.0001}}};
    testing::RecordingPrintApplicationSupport recording;
    BridgeTicketShaper shaper{port,
                              PrintQueuePPDReader{[](const std::string&) { return PPDLocalizedLabels::empty(); },
                                                  [this](const std::string&) { return pageSizes; }},
                              recording.support()};

    // The bridge ticket of the intent on the options.
    ResolvedBridgePrintTicket bridgeTicket(const PrintQualityOptionDefinitions& options, const PrintQualityIntent& intent) const {
        // Every ticket is shaped for the queue named Epson, which the driverEvidence checks below
        // expect.
        const auto snapshot = PrinterCapabilitySnapshotFactory::makeSnapshot("Epson", options, "cups-ppd-options");
        return BridgeTicketShaper::bridgeTicket(PrintQualityTicketTranslator::translate(intent, snapshot.capability), "Epson", intent);
    }
};

TEST(BridgeTicketShaperTest, BridgeTicketKeepsTheTranslatorsOrderPerDriverFamily) {
    ShaperFixture fixture;
    struct Row {
        const char* family;
        PrintQualityOptionDefinitions options;
        PrintQualityIntent intent;
        Options expected;
        bool borderless;
    };
    // Rows cover the photo driver with borderless and plain media, the generic driver, and a queue
    // with no driver options. The last one falls back to a standard media keyword with
    // print-quality and printer-resolution.
    const std::vector<Row> rows{
        {"epson photo, borderless", testing::epsonPhotoOptions(), intentOf("fourBySix", "glossy", "best", true),
         {"-o", "PageSize=4x6.Borderless", "-o", "print-quality=high", "-o", "printer-resolution=720dpi", "-o",
          "media-type=photographic-glossy", "-o", "EPIJ_Ink_=1", "-o", "EPIJ_CCor=4", "-o", "EPIJ_Bdls=1", "-o", "EPIJ_exmg=0", "-o",
          "EPIJ_Medi=13", "-o", "EPIJ_Qual=306", "-o", "print-scaling=Fill"},
         true},
        {"epson photo, plain", testing::epsonPhotoOptions(), intentOf("a4", "plain", "standard", false),
         {"-o", "PageSize=A4", "-o", "print-quality=normal", "-o", "printer-resolution=360dpi", "-o", "media-type=stationery", "-o",
          "EPIJ_Ink_=1", "-o", "EPIJ_CCor=4", "-o", "EPIJ_Medi=0", "-o", "EPIJ_Qual=304"},
         false},
        {"generic cups", testing::genericOptions(), intentOf("fourBySix", "glossy", "best", false),
         {"-o", "PageSize=4x6", "-o", "Resolution=600dpi", "-o", "media-type=photographic-glossy"}, false},
        {"no driver options", {}, intentOf("fourBySix", "glossy", "best", false),
         {"-o", "media=na_index-4x6_4x6in", "-o", "print-quality=high", "-o", "printer-resolution=720dpi", "-o",
          "media-type=photographic-glossy"},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.family);
        const ResolvedBridgePrintTicket ticket = fixture.bridgeTicket(row.options, row.intent);
        // Options are compared as the exact -o pair sequence, so the translator's order must be
        // kept.
        EXPECT_EQ(ticket.options, row.expected);
        EXPECT_EQ(ticket.appliedBorderless, row.borderless);
        EXPECT_EQ(ticket.driverEvidence["queue"], "Epson");
        EXPECT_EQ(ticket.driverEvidence["requested_borderless"], row.intent.usesBorderlessMedia);
        EXPECT_EQ(ticket.driverEvidence["paper_size"], row.intent.paperSize);
    }
}

TEST(BridgeTicketShaperTest, OverridesAreCheckedAgainstTheDriverAndTheSafetyGate) {
    ShaperFixture fixture;
    const PrintQualityOptionDefinitions options = testing::epsonPhotoOptions();
    const ResolvedBridgePrintTicket plain = fixture.bridgeTicket(options, intentOf("a4", "plain", "standard", false));
    struct Row {
        std::map<std::string, std::string> overrides;
        std::string refusal;
    };
    // Unknown names, unknown values and values that differ only in letter case are all refused as
    // validationMismatch, with no diagnostic text.
    const std::vector<Row> rows{
        {{{"Duplex", "None"}}, "当前打印机不支持参数 Duplex，请重新选择配置详情。"},
        {{{"EPIJ_Qual", "999"}}, "当前打印机参数 EPIJ_Qual 不支持取值 999，请重新选择配置详情。"},
        {{{"print-scaling", "fill"}}, "当前打印机参数 print-scaling 不支持取值 fill，请重新选择配置详情。"},   // the driver says "Fill"
        {{{"StpBrightness", "100"}}, "当前打印机不支持参数 StpBrightness，请重新选择配置详情。"},              // never reaches CUPS
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.refusal);
        try {
            fixture.shaper.resolvedTicket(plain, "Epson", row.overrides, options);
            ADD_FAILURE() << "accepted";
        } catch (const PrintApplicationError& error) {
            EXPECT_EQ(error.code(), PrintApplicationErrorCode::validationMismatch);
            EXPECT_EQ(error.publicMessage(), row.refusal);
            EXPECT_EQ(error.diagnosticMessage(), std::nullopt);
        }
    }
    // With no overrides, the ticket comes back unchanged.
    EXPECT_EQ(fixture.shaper.resolvedTicket(plain, "Epson", {}, options), plain);
    // The driver's own spelling passes the gate, which reads scaling choices without case as CUPS does.
    EXPECT_NO_THROW(fixture.shaper.resolvedTicket(plain, "Epson", {{"print-scaling", "Fill"}}, options));
}

TEST(BridgeTicketShaperTest, APageSizeOverrideDecidesBorderlessMedia) {
    ShaperFixture fixture;
    const PrintQualityOptionDefinitions options = testing::epsonPhotoOptions();
    const ResolvedBridgePrintTicket plain = fixture.bridgeTicket(options, intentOf("a4", "plain", "standard", false));

    // Only PageSize is overridden. The borderless driver options are added with the plain ticket's
    // other values kept, and the options are then rewritten sorted by name.
    const ResolvedBridgePrintTicket borderless = fixture.shaper.resolvedTicket(plain, "Epson", {{"PageSize", "4x6.Borderless"}}, options);
    EXPECT_TRUE(borderless.appliedBorderless);
    EXPECT_EQ(BridgeCUPSOptionMapper::optionMap(borderless.options),
              (std::map<std::string, std::string>{{"EPIJ_Bdls", "1"}, {"EPIJ_CCor", "4"}, {"EPIJ_Ink_", "1"}, {"EPIJ_Medi", "0"},
                                                  {"EPIJ_Qual", "304"}, {"EPIJ_exmg", "0"}, {"PageSize", "4x6.Borderless"},
                                                  {"media-type", "stationery"}, {"print-quality", "normal"},
                                                  {"printer-resolution", "360dpi"}}));
    EXPECT_EQ(borderless.options[1], "EPIJ_Bdls=1");   // sorted by name once overridden
    EXPECT_EQ(borderless.driverEvidence["expert_overrides"], "PageSize=4x6.Borderless");
    EXPECT_EQ(borderless.driverEvidence["applied_borderless"], true);
    // The factor comes from the fixture's page-size table for the overridden borderless size.
    EXPECT_EQ(borderless.driverEvidence["borderless_scaling_factor"], 1.02);

    // An expansion override is kept; a 1.0001 factor is too small to report.
    const ResolvedBridgePrintTicket expanded =
        fixture.shaper.resolvedTicket(plain, "Epson", {{"PageSize", "A4.Borderless"}, {"EPIJ_exmg", "2"}}, options);
    EXPECT_EQ(BridgeCUPSOptionMapper::optionMap(expanded.options).at("EPIJ_exmg"), "2");
    // Overrides are listed sorted by name and joined with commas.
    EXPECT_EQ(expanded.driverEvidence["expert_overrides"], "EPIJ_exmg=2,PageSize=A4.Borderless");
    EXPECT_FALSE(expanded.driverEvidence.contains("borderless_scaling_factor"));

    // A bordered page size drops both borderless options, overrides of them included.
    const ResolvedBridgePrintTicket bordered = fixture.shaper.resolvedTicket(
        fixture.bridgeTicket(options, intentOf("fourBySix", "glossy", "best", true)), "Epson",
        {{"PageSize", "4x6"}, {"EPIJ_Bdls", "1"}}, options);
    EXPECT_FALSE(bordered.appliedBorderless);
    const auto map = BridgeCUPSOptionMapper::optionMap(bordered.options);
    EXPECT_EQ(map.count("EPIJ_Bdls") + map.count("EPIJ_exmg"), 0u);
    EXPECT_EQ(bordered.driverEvidence["applied_borderless"], false);
}

TEST(BridgeTicketShaperTest, ScalingFillsThePhysicalPageOnlyWhenAskedAndOffered) {
    const ResolvedBridgePrintTicket ticket{{"-o", "PageSize=A4"}, "generic-cups", false, std::nullopt, {{"queue", "Epson"}}};
    const PrintQualityOptionDefinition scaling = optionDefinition("print-scaling", {"auto", "Fill"}, "auto");
    struct Row {
        const char* placement;
        bool requiresScaling;
        const PrintQualityOptionDefinition* option;
        std::optional<std::string> expected;
    };
    // Fill is added for the printable-rect placement, or for the page canvas when physical scaling
    // is required. Without an offered print-scaling option, the ticket is returned unchanged.
    const std::vector<Row> rows{
        {"pageCanvas", false, &scaling, std::nullopt},
        {"pageCanvas", true, &scaling, "Fill"},
        {"imagePayloadInsidePrintableRect", false, &scaling, "Fill"},
        {"imagePayloadInsidePrintableRect", true, nullptr, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.placement) + (row.requiresScaling ? " scaled" : ""));
        const ResolvedBridgePrintTicket adjusted = BridgeTicketShaper::adjustedTicket(ticket, row.placement, row.requiresScaling, row.option);
        if (!row.expected) {
            EXPECT_EQ(adjusted, ticket);
            continue;
        }
        // The value is the driver's own spelling taken from the option definition, appended after
        // the existing options.
        EXPECT_EQ(adjusted.options, (Options{"-o", "PageSize=A4", "-o", "print-scaling=" + *row.expected}));
        EXPECT_EQ(adjusted.driverEvidence["content_placement"], row.placement);
        EXPECT_EQ(adjusted.driverEvidence["requires_physical_page_scaling"], row.requiresScaling);
        EXPECT_EQ(adjusted.driverEvidence["print_scaling"], *row.expected);
    }
}

TEST(BridgeTicketShaperTest, BorderlessScalingFactorOfTheTrimmedPageSize) {
    ShaperFixture fixture;
    // Surrounding whitespace is trimmed before the lookup. A factor needs borderless applied, a
    // table entry above the reporting threshold and a PageSize that is not blank.
    EXPECT_EQ(fixture.shaper.borderlessScalingFactor("Epson", {{"PageSize", " 4x6.Borderless\n"}}, true), 1.02);
    EXPECT_EQ(fixture.shaper.borderlessScalingFactor("Epson", {{"PageSize", "4x6.Borderless"}}, false), std::nullopt);
    EXPECT_EQ(fixture.shaper.borderlessScalingFactor("Epson", {{"PageSize", "A4.Borderless"}}, true), std::nullopt);
    EXPECT_EQ(fixture.shaper.borderlessScalingFactor("Epson", {{"PageSize", " "}}, true), std::nullopt);
    EXPECT_EQ(fixture.shaper.borderlessScalingFactor("Epson", {}, true), std::nullopt);
}

TEST(BridgeTicketShaperTest, UnreadableDriverOptionsGiveNoneAndAWarning) {
    ShaperFixture fixture;
    fixture.port->setDriverOptionRecords("Epson", testing::driverOptionRecords(testing::genericOptions()));
    // The generic set yields three definitions. An unknown queue yields none instead of throwing,
    // and logs exactly one warning.
    EXPECT_EQ(fixture.shaper.cupsOptionDefinitions("Epson").size(), 3u);
    EXPECT_TRUE(fixture.shaper.cupsOptionDefinitions("Missing").empty());
    const PrintApplicationLogEvent warning = fixture.recording.logs().at(0);
    EXPECT_EQ(warning.level, PrintApplicationLogLevel::warning);
    EXPECT_EQ(warning.name, "driver_option_definitions_failed");
    EXPECT_EQ(warning.queueName, "Missing");
    EXPECT_EQ(warning.fields.at("printSystemOperation"), "driverOptionDefinitions");
    EXPECT_TRUE(warning.message.has_value());
}

// The real drivers through the private scheduler: the shaped ticket of each is one CUPS accepts.
class BridgeTicketShaperSchedulerTest : public ::testing::Test {
protected:
    // Each test needs the shared private scheduler; cupsSetServer(nullptr) returns the client to
    // its default server.
    void SetUp() override {
        testing::PrivateCupsd::shared();
        cupsSetServer(nullptr);
    }

    ZRCUPSRateLimiter limiter;
    std::shared_ptr<CUPSPrintSystemAdapter> adapter =
        std::make_shared<CUPSPrintSystemAdapter>(std::make_shared<ZRCUPSClient>(limiter), nullptr);
    // Labels are read localized for zh_CN, page sizes come from each queue's installed PPD, and
    // logs are discarded.
    BridgeTicketShaper shaper{adapter,
                              PrintQueuePPDReader{[](const std::string& queue) { return BridgePPDLocalization::labelsForQueue(queue, {"zh_CN"}); },
                                                  [](const std::string& queue) { return BridgePPDLocalization::pageSizeMetadataForQueue(queue); }},
                              PrintApplicationSupport::discarding()};
};

TEST_F(BridgeTicketShaperSchedulerTest, CUPSValidatesTheAppliedTicketsOfTheEscprAndGutenprintQueues) {
    struct Row {
        std::string queue;
        std::map<std::string, std::string> overrides;
        std::string expectedOption;
    };
    const std::vector<Row> rows{
        {testing::PrivateCupsd::escprQueue, {{"MediaType", "PLATINA_HIGH"}}, "MediaType=PLATINA_HIGH"},
        {testing::PrivateCupsd::gutenprintQueue, {{"ColorModel", "RGB"}}, "ColorModel=RGB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.queue);
        const PrintQualityOptionDefinitions options = shaper.cupsOptionDefinitions(row.queue);
        ASSERT_FALSE(options.empty());
        const PrintQualityIntent intent = intentOf("fourBySix", "glossy", "best", true);
        const auto snapshot = PrinterCapabilitySnapshotFactory::makeSnapshot(row.queue, options, "cups-ppd-options");
        // Translation, the override and the printable-rect scaling adjustment are applied in that
        // order, with scaling taken from the snapshot's print-scaling option.
        const ResolvedBridgePrintTicket ticket = BridgeTicketShaper::adjustedTicket(
            shaper.resolvedTicket(
                BridgeTicketShaper::bridgeTicket(PrintQualityTicketTranslator::translate(intent, snapshot.capability), row.queue, intent),
                row.queue, row.overrides, options),
            "imagePayloadInsidePrintableRect", false, snapshot.capability.option("print-scaling"));
        EXPECT_NE(std::find(ticket.options.begin(), ticket.options.end(), row.expectedOption), ticket.options.end());
        const PrintSystemRecord answer =
            adapter->validateJob(row.queue, "image/jpeg", BridgeCUPSOptionMapper::optionMap(ticket.options), 1);
        EXPECT_EQ(answer["ipp_status_message"], "successful-ok");
    }
}

TEST_F(BridgeTicketShaperSchedulerTest, BorderlessScalingFactorComesFromTheQueuesPPD) {
    const std::string queue = "Zephrin_Borderless_Photo";
    // Adds a queue from the fixture PPD, whose 4x6.Borderless factor of 1.04 differs from the fake
    // table's 1.02.
    testing::PrivateCupsd::shared().addQueue(queue, {"-P", std::string(ZEPHRIN_TEST_SOURCE_DIR) + "/Fixtures/borderless-photo.ppd"});
    EXPECT_EQ(shaper.borderlessScalingFactor(queue, {{"PageSize", "4x6.Borderless"}}, true), 1.04);
    EXPECT_EQ(shaper.borderlessScalingFactor(queue, {{"PageSize", "4x6"}}, true), std::nullopt);
}

} // namespace
} // namespace zephrin
