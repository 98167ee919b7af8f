/*
 * Tests how driver option definitions and recommended values become the expert controls, display
 * values and option summary of a print-quality capability document, and how the composer builds
 * the whole document. The mapper tests build definitions with optionDefinition and check order,
 * filtering, labels and which choice is marked recommended. The composer tests run over a fake
 * print system whose Epson queue gets photo options in the fixture constructor. They move a clock
 * that the snapshot cache reads, to check cache status and time stamps. The last test builds the
 * same composer over the real CUPS adapter on a private scheduler and compares the JSON text with
 * a golden fixture file.
 */
#include "ZephrinBridgeShared/Support/JSONWriter.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQualityCapabilityPayloadMapper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQualityCapabilityComposer.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePPDLocalization.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSPrintSystemAdapter.hpp"
#include "PrintTicketTestSupport.hpp"
#include "Support/FakePrintSystemPort.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <cstdlib>
#include <fstream>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using testing::optionDefinition;
using Values = std::map<std::string, std::string>;
namespace Mapper = BridgeQualityCapabilityPayloadMapper;

// A fixed instant for the fixture clock and for the golden test, so the generated and expiry
// stamps in the documents can be reproduced; each expiry the tests expect lies ten minutes after
// its generation stamp.
const std::chrono::system_clock::time_point start = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
// One photo intent shared by the composer tests and the golden test, so the recommended options
// and resolved ticket they assert come from the same input.
const PrintQualityIntent photoIntent{"fourBySix", "glossy", "best", true, "fill", "auto"};

// The keys of the expert controls, in order.
std::vector<std::string> keysOf(const std::vector<PrintQualityExpertControlPayload>& controls) {
    std::vector<std::string> keys;
    // Keeps the mapper's order, so tests compare the keys as a sequence and a change of sorting
    // shows up.
    for (const auto& control : controls) keys.push_back(control.key);
    return keys;
}

TEST(BridgeQualityCapabilityPayloadMapperTest, ExpertControlsFollowRankThenNameAndOnlyOfferWhatCUPSTakes) {
    const auto options = testing::definitionsOf({optionDefinition("EPIJ_Ink_", {"0", "1"}, "1"), optionDefinition("Resolution", {"300dpi", "600dpi"}, "300dpi"),
                                                 optionDefinition("ColorModel", {"RGB", "CMYK", "Unsafe Value"}, "RGB"),
                                                 optionDefinition("MediaType", {"Plain", "Glossy"}, "Plain"),
                                                 optionDefinition("EPIJ_Bdls", {"0", "1"}, "0"), optionDefinition("media-type", {}, ""),
                                                 optionDefinition("StpBrightness", {"None", "100"}, "None")});
    // Every definition gets a recommended value, including "Gray", which ColorModel does not
    // declare, and "stationery" for media-type, which declares no choices at all.
    const Values recommended{{"EPIJ_Ink_", "1"}, {"Resolution", "600dpi"}, {"ColorModel", "Gray"}, {"MediaType", "Glossy"},
                             {"EPIJ_Bdls", "1"}, {"media-type", "stationery"}, {"StpBrightness", "100"}};
    const auto controls = Mapper::expertControls(options, recommended);
    // "media-type" has no choices, "EPIJ_Bdls" is never offered, "StpBrightness" never reaches CUPS.
    EXPECT_EQ(keysOf(controls), (std::vector<std::string>{"MediaType", "Resolution", "EPIJ_Ink_", "ColorModel"}));
    // For every control kept, the default is the recommended value and exactly one choice carries
    // the recommended mark.
    for (const auto& control : controls) {
        SCOPED_TRACE(control.key);
        EXPECT_EQ(control.defaultValue, control.recommendedValue);
        const auto recommendedChoices =
            std::count_if(control.choices.begin(), control.choices.end(), [](const auto& choice) { return choice.isRecommended; });
        EXPECT_EQ(recommendedChoices, 1);
    }
    // "Gray" is no choice of ColorModel: the declared default stands; the unsafe choice is not offered.
    const auto& color = controls[3];
    // Falls back to the declared default "RGB", since the recommended "Gray" matched no choice.
    EXPECT_EQ(color.defaultValue, "RGB");
    ASSERT_EQ(color.choices.size(), 2u);
    // Payload fields are value, display label, label locale and recommended mark; this label comes
    // from the shared tables, so its locale is empty.
    EXPECT_EQ(color.choices[0], (PrintQualityChoicePayload{"RGB", "彩色", "", true}));
    EXPECT_EQ(color.label, "颜色模式");
    // Display values cover every recommended key, including those that got no control, so all
    // seven come back.
    EXPECT_EQ(Mapper::recommendedDisplayValues(recommended, options).size(), recommended.size());
}

TEST(BridgeQualityCapabilityPayloadMapperTest, SynonymKeysShareOneControlAndTheFirstKeyGivesItsValue) {
    const auto options = testing::definitionsOf({optionDefinition("PageSize", {"4x6", "A4", "Letter"}, "A4")});
    // There is only a PageSize definition; "media" acts as its synonym and "Unknown" matches
    // nothing, so one control results.
    const auto controls = Mapper::expertControls(options, {{"PageSize", "4x6"}, {"media", "Letter"}, {"Unknown", "x"}});
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].key, "PageSize");
    // The single control carries "Letter", the value given under "media", not the "4x6" given
    // under "PageSize".
    EXPECT_EQ(controls[0].recommendedValue, "Letter");
    // A key without a driver option still has its display value.
    EXPECT_EQ(Mapper::recommendedDisplayValues({{"Unknown", "Glossy"}}, options), (Values{{"Unknown", "光面相纸"}}));
    // The rank depends on the key alone, so it is checked without any option definitions.
    EXPECT_EQ(Mapper::expertControlSortRank("Media Size"), 0);
    EXPECT_EQ(Mapper::expertControlSortRank("EPIJ_exmg"), 3);
    EXPECT_EQ(Mapper::expertControlSortRank("PageRegion"), 10);
}

TEST(BridgeQualityCapabilityPayloadMapperTest, DriverLabelsWithALocaleWinOverTheSharedTables) {
    PrintQualityOptionDefinition media = optionDefinition("MediaType", {"Plain", "Glossy"}, "Plain");
    // Only "Plain" has a driver label with a locale; "Glossy" has a driver label without one.
    media.valueDisplayNames = {{"Plain", "普通纸张"}, {"Glossy", "Glossy Photo"}};
    media.valueDisplayLocales = {{"Plain", "zh_CN"}};
    const auto options = testing::definitionsOf({media});
    const auto controls = Mapper::expertControls(options, {{"MediaType", "Glossy"}});
    EXPECT_EQ(controls.at(0).choices,
              (std::vector<PrintQualityChoicePayload>{{"Plain", "普通纸张", "zh_CN", false}, {"Glossy", "光面相纸", "", true}}));
    // Display values follow the same rule and take the localized driver label for Plain.
    EXPECT_EQ(Mapper::recommendedDisplayValues({{"MediaType", "Plain"}}, options), (Values{{"MediaType", "普通纸张"}}));
}

TEST(BridgeQualityCapabilityPayloadMapperTest, SummaryListsOptionsInTheFileBrowsersOrderOnlyWhenAsked) {
    // A byte-wise sort would put "Option10" first, since uppercase sorts before lowercase; the
    // summary must put "option9" first, comparing without case and reading 9 and 10 as numbers.
    const auto options = testing::definitionsOf({optionDefinition("Option10", {"a"}, "a"), optionDefinition("option9", {"b"}, "b")});
    const auto snapshot = PrinterCapabilitySnapshotFactory::makeSnapshot("Q", options, "cups-ppd-options");
    const auto summary = Mapper::capabilitySummary(snapshot.capability, true);
    ASSERT_TRUE(summary.options.has_value());
    EXPECT_EQ(summary.options->at(0).name, "option9");
    EXPECT_EQ(summary.optionCount, 2);
    EXPECT_TRUE(summary.hasDriverOptions);
    // With false, the summary has no options list at all.
    EXPECT_FALSE(Mapper::capabilitySummary(snapshot.capability, false).options.has_value());

    const auto none = PrinterCapabilitySnapshotFactory::makeSnapshot("Q", {}, "cups-ppd-options");
    // With no options, the JSON still holds an empty options array instead of dropping the key,
    // and it reports no driver options and a count of zero.
    const nlohmann::ordered_json empty = Mapper::capabilitySummary(none.capability, true).bridgeAPIJSONObject();
    EXPECT_EQ(empty["options"], nlohmann::ordered_json::array());
    EXPECT_EQ(empty["has_driver_options"], false);
    EXPECT_EQ(empty["option_count"], 0);
}

// The composer over a fake print system, on a clock the test moves.
struct ComposerFixture {
    // The clock the snapshot cache reads through the lambda below; tests move it forward to age
    // the cached snapshot.
    std::chrono::system_clock::time_point now = start;
    std::shared_ptr<testing::FakePrintSystemPort> port = std::make_shared<testing::FakePrintSystemPort>();
    // The PPD reader returns empty labels and empty page-size metadata, so every label in these
    // tests comes from the driver options or the shared tables.
    std::shared_ptr<BridgeTicketShaper> shaper =
        std::make_shared<BridgeTicketShaper>(port,
                                             PrintQueuePPDReader{[](const std::string&) { return PPDLocalizedLabels::empty(); },
                                                                 [](const std::string&) { return PPDPageSizeMetadata::empty(); }},
                                             PrintApplicationSupport::discarding());
    std::shared_ptr<BridgeQueueDirectory> directory =
        std::make_shared<BridgeQueueDirectory>(std::vector<BridgeQueue>{{"Epson", "客厅照片机", "Epson XP-8600", std::nullopt}});
    // The cache's clock and loader lambdas capture this, so a ComposerFixture must stay where it
    // was built; a copy would still read the original's clock and shaper.
    PrintQualityCapabilityComposer composer{
        std::make_shared<BridgeQualityCapabilitySnapshotCache>(
            [this] { return now; }, [this](const std::string& queue) { return shaper->cupsOptionDefinitions(queue); },
            std::make_shared<BridgeTicketValidationCache>()),
        directory, shaper};

    // Gives the Epson queue its photo driver options before any test asks for a capability.
    ComposerFixture() { port->setDriverOptionRecords("Epson", testing::driverOptionRecords(testing::epsonPhotoOptions())); }
};

TEST(PrintQualityCapabilityComposerTest, DocumentHasElevenKeysOrSixteenWithAnIntent) {
    ComposerFixture fixture;
    // The third request field is false and there is no intent, so the document has no options list
    // and none of the intent keys.
    const nlohmann::ordered_json plain = fixture.composer.qualityCapability({"Epson", false, false, std::nullopt}).bridgeAPIJSONObject();
    EXPECT_EQ(plain.size(), 11u);
    EXPECT_FALSE(plain["capability"].contains("options"));
    EXPECT_EQ(plain["display_name"], "客厅照片机");
    EXPECT_EQ(plain["model_name"], "Epson XP-8600");

    // The first call above filled the cache at the same clock reading, so this call is a hit, as
    // asserted below.
    const PrintQualityCapabilityPayload withIntent = fixture.composer.qualityCapability({"Epson", false, true, photoIntent});
    const nlohmann::ordered_json document = withIntent.bridgeAPIJSONObject();
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) keys.push_back(key);
    // The intent adds five keys after the eleven: intent, recommended options, recommended display
    // values, expert controls and the resolved ticket, in that order.
    EXPECT_EQ(keys, (std::vector<std::string>{"message", "schema_version", "queue", "display_name", "model_name", "generated_at",
                                              "expires_at", "cache_status", "capability", "controls_schema", "evidence", "intent",
                                              "recommended_options", "recommended_display_values", "expert_controls", "resolved_ticket"}));
    EXPECT_EQ(document["message"], "ok");
    EXPECT_EQ(document["schema_version"], 2);
    EXPECT_EQ(document["cache_status"], "hit");
    EXPECT_EQ(document["resolved_ticket"]["strategy_id"], "epson-epij-photo-v1");
    EXPECT_EQ(document["resolved_ticket"]["fallback_reason"], "");
    EXPECT_FALSE(document["resolved_ticket"].contains("borderless_scaling_factor"));
    EXPECT_EQ(document["recommended_options"]["PageSize"], "4x6.Borderless");
    // Never the borderless mode; the driver's "Fill", which the gate passes, is offered and is the
    // value the resolved ticket applies.
    const auto& controls = withIntent.resolved->expertControls;
    EXPECT_EQ(keysOf(controls),
              (std::vector<std::string>{"PageSize", "EPIJ_Medi", "EPIJ_Qual", "EPIJ_exmg", "EPIJ_CCor", "EPIJ_Ink_", "print-scaling"}));
    const PrintQualityExpertControlPayload& scaling = controls.back();
    // Three scaling choices are offered, and the one the ticket applies is the recommended one.
    EXPECT_EQ(scaling.choices.size(), 3u);
    EXPECT_EQ(scaling.recommendedValue, "Fill");
}

TEST(PrintQualityCapabilityComposerTest, CacheStatusAndTimesFollowTheSnapshot) {
    ComposerFixture fixture;
    // The first request loads the snapshot: a miss, stamped at start, that expires ten minutes
    // later.
    const auto miss = fixture.composer.qualityCapability({"Epson", false, false, std::nullopt});
    EXPECT_EQ(miss.cacheStatus, "miss");
    EXPECT_EQ(miss.generatedAt, "2023-11-14T22:13:20Z");
    EXPECT_EQ(miss.expiresAt, "2023-11-14T22:23:20Z");
    fixture.now = start + 60s;
    // Sixty seconds on, inside the ten-minute life, the same snapshot is served with its original
    // stamp.
    const auto hit = fixture.composer.qualityCapability({"Epson", false, false, std::nullopt});
    EXPECT_EQ(hit.cacheStatus, "hit");
    EXPECT_EQ(hit.generatedAt, miss.generatedAt);
    // The second field forces a reload: the stamps move to the current clock, sixty seconds after
    // start, with a new ten-minute expiry.
    const auto refresh = fixture.composer.qualityCapability({"Epson", true, false, std::nullopt});
    EXPECT_EQ(refresh.cacheStatus, "refresh");
    EXPECT_EQ(refresh.generatedAt, "2023-11-14T22:14:20Z");
    EXPECT_EQ(refresh.expiresAt, "2023-11-14T22:24:20Z");

    // A queue the directory does not list still gets a document; its display name falls back to
    // the queue name and its model name is empty.
    const auto unknown = fixture.composer.qualityCapability({"Lab", false, false, std::nullopt});
    EXPECT_EQ(unknown.displayName, "Lab");
    EXPECT_EQ(unknown.modelName, "");
}

// One whole document of the real escpr queue of the private scheduler, byte for byte. Set
// ZEPHRIN_UPDATE_GOLDEN=1 to write the file anew after a deliberate change.
TEST(PrintQualityCapabilityComposerSchedulerTest, EscprDocumentMatchesItsGoldenFile) {
    // Brings up the private scheduler that holds the escpr queue before any CUPS call.
    testing::PrivateCupsd::shared();
    // Resets libcups to its default server lookup, so a server name cached earlier in the process
    // is not reused.
    cupsSetServer(nullptr);
    const std::string queue = testing::PrivateCupsd::escprQueue;
    ZRCUPSRateLimiter limiter;
    auto adapter = std::make_shared<CUPSPrintSystemAdapter>(std::make_shared<ZRCUPSClient>(limiter), nullptr);
    // Unlike the fake fixture, labels and page-size metadata come from the queue's PPD, localized
    // for zh_CN.
    auto shaper = std::make_shared<BridgeTicketShaper>(
        adapter,
        PrintQueuePPDReader{[](const std::string& name) { return BridgePPDLocalization::labelsForQueue(name, {"zh_CN"}); },
                            [](const std::string& name) { return BridgePPDLocalization::pageSizeMetadataForQueue(name); }},
        PrintApplicationSupport::discarding());
    // The clock is fixed at start, so the stamps in the document stay equal to those in the golden
    // file.
    const PrintQualityCapabilityComposer composer{
        std::make_shared<BridgeQualityCapabilitySnapshotCache>([] { return start; },
                                                               [shaper](const std::string& name) { return shaper->cupsOptionDefinitions(name); },
                                                               std::make_shared<BridgeTicketValidationCache>()),
        std::make_shared<BridgeQueueDirectory>(std::vector<BridgeQueue>{{queue, "Epson XP-850", "Epson XP-850 Series", std::nullopt}}),
        shaper};

    // A trailing newline is added so the text matches the file on disk byte for byte.
    const std::string document = writeJSON(composer.qualityCapability({queue, false, true, photoIntent}).bridgeAPIJSONObject()) + "\n";
    const std::filesystem::path golden = std::filesystem::path(ZEPHRIN_TEST_SOURCE_DIR) / "Fixtures/capability-document-escpr.json";
    // With the variable set, the file is rewritten first, so the comparison below passes by
    // construction.
    if (std::getenv("ZEPHRIN_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << document;
    EXPECT_EQ(document, testing::readFile(golden));
    // writeJSON must write each '/' as '\/'; the loop checks the byte before every slash in the
    // text.
    for (std::size_t slash = document.find('/'); slash != std::string::npos; slash = document.find('/', slash + 1))
        EXPECT_EQ(document[slash - 1], '\\') << "an unescaped / at " << slash;
}

} // namespace
} // namespace zephrin
