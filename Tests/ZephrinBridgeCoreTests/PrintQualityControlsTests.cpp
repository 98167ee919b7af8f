/*
 * Checks how the interpreter turns CUPS PPD option maps into a driver family and a print-quality
 * controls schema. Each test builds an option map, either by hand with makeOption or from the
 * shared fixtures. It runs the map through capabilityOf and compares control IDs, choice values,
 * labels, locales and defaults with fixed expectations. controlIDs and choiceValues flatten the
 * schema to string lists, so one assertion checks both content and order. Tests share no state,
 * and each builds its own map.
 */
#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuDictionary.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityCapabilityInterpreter.hpp"
#include "PrintQualityFixtures.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {
namespace Dictionary = DriverFamilyMenuDictionary;
using testing::makeOption;
using testing::OptionMap;
using Strings = std::vector<std::string>;

// Every test goes through this one call, so all expectations here hold for the cupsPPDOptions
// source only.
UnifiedPrintCapability capabilityOf(const OptionMap& options) {
    return PrintQualityCapabilityInterpreter::interpret(options, PrintQualityCapabilitySource::cupsPPDOptions);
}

Strings controlIDs(const PrintQualityControlsSchema& schema) {
    Strings ids;
    for (const auto& control : schema.controls) ids.push_back(control.id);
    return ids;
}

// A null control gives an empty list, so a missing control fails the comparison instead of
// crashing the test.
Strings choiceValues(const PrintQualityControl* control) {
    Strings values;
    if (control == nullptr) return values;
    for (const auto& choice : control->choices) values.push_back(choice.value);
    return values;
}

// The generic queue of the examples: 4x6 with a borderless variant, A4, and two IPP media types.
OptionMap genericQueue() {
    // The 4x6.Borderless value is what later brings a "borderless" control and a fourBySix choice
    // labelled Borderless. The MediaType values are IPP keywords that the tests expect as the
    // plain and glossy paper types.
    OptionMap options;
    testing::add(options, makeOption("PageSize", {{"4x6", ""}, {"4x6.Borderless", ""}, {"A4", ""}}));
    testing::add(options, makeOption("MediaType", {{"stationery", ""}, {"photographic-glossy", ""}}));
    return options;
}

TEST(DriverFamilyDetectionTest, FamilyAndDictionariesFollowOptionNamesOnly) {
    struct Case {
        const char* name;
        Strings optionNames;
        PrintQualityDriverFamily family;
        Strings dictionaries;
    };
    // Epson detection needs both EPIJ_Medi and EPIJ_Qual with exact case. Any other non-empty map
    // gives genericCUPS, and an empty map gives fallback with no dictionary at all.
    const std::vector<Case> cases{
        {"no options", {}, PrintQualityDriverFamily::fallback, {}},
        {"both Epson options", {"EPIJ_Medi", "EPIJ_Qual", "PageSize"}, PrintQualityDriverFamily::epsonEPIJ, {"epson-epij"}},
        {"Epson media only", {"EPIJ_Medi", "PageSize"}, PrintQualityDriverFamily::genericCUPS, {"generic-cups"}},
        {"lower-case Epson names", {"epij_medi", "epij_qual"}, PrintQualityDriverFamily::genericCUPS, {"generic-cups"}},
        {"one unrelated option", {"Duplex"}, PrintQualityDriverFamily::genericCUPS, {"generic-cups"}},
    };
    for (const Case& c : cases) {
        OptionMap options;
        // Every option gets the same single value "1", so only option names can change the
        // outcome.
        for (const auto& name : c.optionNames) testing::add(options, makeOption(name, {{"1", ""}}));
        const UnifiedPrintCapability capability = capabilityOf(options);
        EXPECT_EQ(Dictionary::driverFamily(capability), c.family) << c.name;
        // matchedDictionaryIDs reads the raw option map while driverFamily reads the interpreted
        // capability, and both must agree for each case.
        EXPECT_EQ(Dictionary::matchedDictionaryIDs(options), c.dictionaries) << c.name;
    }
}

TEST(PrintQualityControlsTest, QueueWithoutOptionsOffersOnlyTheRenderingControls) {
    const PrintQualityControlsSchema schema = capabilityOf({}).controlsSchema;
    // ASSERT rather than EXPECT, because the index 0 and 1 accesses below rely on exactly this
    // order.
    ASSERT_EQ(controlIDs(schema), (Strings{"fitMode", "paperOrientation"}));
    EXPECT_EQ(schema.controls[0].defaultValue, "fill");
    EXPECT_EQ(schema.controls[1].defaultValue, "auto");
    EXPECT_EQ(choiceValues(&schema.controls[1]), (Strings{"auto", "portrait", "landscape"}));
}

TEST(PrintQualityControlsTest, GenericQueueOffersItsSizesAndPapersWithTheBorderlessVariantPreferred) {
    const PrintQualityControlsSchema schema = capabilityOf(genericQueue()).controlsSchema;
    // controlIDs also compares order: paper controls first, then the rendering controls, with
    // borderless last.
    EXPECT_EQ(controlIDs(schema), (Strings{"paperSize", "paperType", "printQuality", "fitMode", "paperOrientation", "borderless"}));

    const PrintQualityControl* paperSize = schema.control("paperSize");
    ASSERT_NE(paperSize, nullptr);
    // 4x6 and 4x6.Borderless fold into one fourBySix choice that carries the borderless label.
    // Only that choice has its fourth field true, and the expected default follows it.
    const std::vector<PrintQualityControlChoice> sizes{{"fourBySix", "4 x 6 in Borderless", std::nullopt, true},
                                                      {"a4", "A4", std::nullopt, false}};
    EXPECT_EQ(paperSize->choices, sizes);
    EXPECT_EQ(paperSize->defaultValue, "fourBySix");
    EXPECT_EQ(paperSize->label, "Paper size");
    EXPECT_EQ(paperSize->reason, "page-size-supported-by-current-queue");
    EXPECT_TRUE(paperSize->isUserAdjustable);

    const PrintQualityControl* paperType = schema.control("paperType");
    ASSERT_NE(paperType, nullptr);
    EXPECT_EQ(choiceValues(paperType), (Strings{"plain", "glossy"}));
    // glossy is expected as the default although the driver lists stationery first.
    EXPECT_EQ(paperType->defaultValue, "glossy");
    EXPECT_EQ(schema.control("printQuality")->defaultValue, "best");
    EXPECT_EQ(schema.control("borderless")->defaultValue, "auto");
}

TEST(PrintQualityControlsTest, PaperSizeLabelsComeFromTheDriverAndSayBorderlessOnce) {
    struct Case {
        std::optional<std::string> displayName;
        std::string expectedLabel;
    };
    // A missing or whitespace-only driver label falls back to the built-in text. A label that
    // already says borderless, in any case, is only trimmed. Any other label gets " Borderless"
    // appended once.
    const std::vector<Case> cases{
        {std::nullopt, "4 x 6 in Borderless"},
        {" \t", "4 x 6 in Borderless"},
        {" Photo 4x6 (borderless) ", "Photo 4x6 (borderless)"},
        {"Photo 4x6", "Photo 4x6 Borderless"},
    };
    for (const Case& c : cases) {
        OptionMap options = genericQueue();
        PrintQualityOptionDefinition& pageSize = options["PageSize"];
        if (c.displayName) {
            pageSize.valueDisplayNames["4x6.Borderless"] = *c.displayName;
            pageSize.valueDisplayLocales["4x6.Borderless"] = "de";
        }
        const UnifiedPrintCapability capability = capabilityOf(options);
        const PrintQualityControl* control = capability.controlsSchema.control("paperSize");
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->choices[0].label, c.expectedLabel) << c.displayName.value_or("<none>");
        EXPECT_EQ(control->choices[0].labelLocale, c.displayName ? std::optional<std::string>("de") : std::nullopt);
    }
}

TEST(PrintQualityControlsTest, FuzzyPageSizesPreferAMarkedValueAndMatchOnLabelsAlone) {
    OptionMap options;
    // The values P1, P2 and C1 name no size, so sizes are found from labels alone: "102x152 mm" as
    // fourBySix and "89 x 127 mm" as fiveInch. FullBleed counts as the borderless marker, and the
    // choices come out in schema order, not driver order.
    testing::add(options, makeOption("PageSize", {{"P1", "Photo 102x152 mm"}, {"P2", "Photo 102x152 mm FullBleed"}, {"C1", "Card 89 x 127 mm"}}));
    UnifiedPrintCapability capability = capabilityOf(options);
    const PrintQualityControl* control = capability.controlsSchema.control("paperSize");
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(choiceValues(control), (Strings{"fiveInch", "fourBySix"}));
    EXPECT_EQ(control->choices[0].label, "Card 89 x 127 mm");
    EXPECT_EQ(control->choices[1].label, "Photo 102x152 mm FullBleed");  // P1 carries no marker

    // The map now holds only the unmarked P1, which the previous run passed over in favour of the
    // marked P2.
    options["PageSize"] = makeOption("PageSize", {{"P1", "Photo 102x152 mm"}});
    capability = capabilityOf(options);
    control = capability.controlsSchema.control("paperSize");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->choices[0].label, "Photo 102x152 mm");  // found once borderless is no longer wanted
}

TEST(PrintQualityControlsTest, PageSizeOutsideTheMenuStillOffersBorderlessAndCaseIsIgnored) {
    OptionMap options;
    // Neither value maps to a menu size, so no paperSize control appears. The .Borderless marker
    // alone still brings the borderless control.
    testing::add(options, makeOption("PageSize", {{"Custom.Borderless", ""}, {"Postcard", ""}}));
    PrintQualityControlsSchema schema = capabilityOf(options).controlsSchema;
    EXPECT_EQ(controlIDs(schema), (Strings{"printQuality", "fitMode", "paperOrientation", "borderless"}));

    // Lower-case "a4" still becomes the a4 choice, labelled "A4".
    options["PageSize"] = makeOption("PageSize", {{"a4", ""}});
    schema = capabilityOf(options).controlsSchema;
    ASSERT_NE(schema.control("paperSize"), nullptr);
    EXPECT_EQ(schema.control("paperSize")->choices,
              (std::vector<PrintQualityControlChoice>{{"a4", "A4", std::nullopt, false}}));
    EXPECT_EQ(schema.control("paperSize")->defaultValue, "a4");  // no recommended choice: the first
}

TEST(PrintQualityControlsTest, EpsonQueuesJudgePaperTypesByTheirMediaCodesFirst) {
    // The Epson fixture adds colorStyle and enhancement after the six controls of a generic queue.
    const PrintQualityControlsSchema epson = capabilityOf(testing::epsonEPIJOptions()).controlsSchema;
    EXPECT_EQ(controlIDs(epson), (Strings{"paperSize", "paperType", "printQuality", "fitMode", "paperOrientation", "borderless",
                                          "colorStyle", "enhancement"}));
    EXPECT_EQ(choiceValues(epson.control("paperType")), (Strings{"plain", "glossy", "matte"}));
    const PrintQualityControl* colorStyle = epson.control("colorStyle");
    // colorStyle is shown but fixed, with trueColor as its only expected default.
    EXPECT_FALSE(colorStyle->isUserAdjustable);
    EXPECT_EQ(colorStyle->defaultValue, "trueColor");
    EXPECT_EQ(choiceValues(epson.control("paperSize")), (Strings{"fourBySix", "a4"}));
    // The driver label already says "(Borderless)", so it is kept as it stands.
    EXPECT_EQ(epson.control("paperSize")->choices[0].label, "4 x 6 in (Borderless)");

    // Only plain paper by code; glossy through the IPP media type of "MediaType".
    OptionMap options = testing::epsonEPIJOptions();
    options["EPIJ_Medi"] = makeOption("EPIJ_Medi", {{"0", ""}, {"145 ", ""}});
    testing::add(options, makeOption("MediaType", {{"photographic-glossy", ""}}));
    const UnifiedPrintCapability mixed = capabilityOf(options);
    // Paper types from both sources are combined into one choice list.
    EXPECT_EQ(choiceValues(mixed.controlsSchema.control("paperType")), (Strings{"plain", "glossy"}));

    // Without "EPIJ_Qual" the codes mean nothing: no paper type at all, no color style.
    options = testing::epsonEPIJOptions();
    // Without EPIJ_Qual the detection rules give genericCUPS, as in the first test.
    options.erase("EPIJ_Qual");
    const PrintQualityControlsSchema generic = capabilityOf(options).controlsSchema;
    EXPECT_EQ(generic.control("paperType"), nullptr);
    EXPECT_EQ(generic.control("colorStyle"), nullptr);
    ASSERT_NE(generic.control("enhancement"), nullptr);  // "EPIJ_ATon" alone offers it
    // enhancement stays the last control even without the Epson family.
    EXPECT_EQ(generic.controls.back().id, "enhancement");
}

TEST(PrintQualityControlsTest, RealDriverQueuesGetTheirMenus) {
    struct Case {
        const char* name;
        OptionMap options;
        std::vector<std::pair<std::string, std::string>> sizes;  // app value, label
        Strings ids;
    };
    // Neither real queue yields paperType or borderless controls, although both declare MediaType
    // and escpr has T-prefixed borderless sizes. Gutenprint sizes are found through labels such as
    // "4x6", and sizes such as "3 1/2 x5" and the tear-off paper give no choice.
    const std::vector<Case> cases{
        {"escpr",
         testing::escprArtisanOptions(),
         {{"fourBySix", "10 x 15 cm (4 x 6 in) (Borderless)"}, {"fiveBySeven", "5 x 7 in / 127 x 178 mm (Borderless)"}, {"a4", "A4 210 x 297 mm"}},
         {"paperSize", "printQuality", "fitMode", "paperOrientation"}},
        {"gutenprint",
         testing::gutenprintStylusPhotoOptions(),
         {{"fourBySix", "4x6"}, {"fiveBySeven", "5x7"}, {"a4", "A4"}},
         {"paperSize", "printQuality", "fitMode", "paperOrientation"}},
    };
    for (const Case& c : cases) {
        const PrintQualityControlsSchema schema = capabilityOf(c.options).controlsSchema;
        EXPECT_EQ(controlIDs(schema), c.ids) << c.name;
        const PrintQualityControl* paperSize = schema.control("paperSize");
        ASSERT_NE(paperSize, nullptr) << c.name;
        std::vector<std::pair<std::string, std::string>> sizes;
        for (const auto& choice : paperSize->choices) sizes.emplace_back(choice.value, choice.label);
        EXPECT_EQ(sizes, c.sizes) << c.name;
        // fourBySix is expected as the default, although the drivers declare A4 and Letter.
        EXPECT_EQ(paperSize->defaultValue, "fourBySix") << c.name;
    }
}

} // namespace
} // namespace zephrin
