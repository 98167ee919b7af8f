/*
 * Checks how raw CUPS options become a unified capability and a snapshot. It covers the source
 * label, the sorted detected names, private-family and dictionary detection, and an evidence map
 * of six entries that summarizes these as comma-joined strings.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityCapabilityInterpreter.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrinterCapabilitySnapshotFactory.hpp"
#include "PrintQualityFixtures.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {
using testing::makeOption;
using testing::OptionMap;
using Strings = std::vector<std::string>;

TEST(PrintQualityCapabilityInterpreterTest, EmptyOptionsMeanSourceNoneWhateverWasPassed) {
    // With no options the passed source is replaced by "none", and every derived list is empty.
    const PrinterCapabilitySnapshot snapshot = PrinterCapabilitySnapshotFactory::makeSnapshot("Office", {}, "cups-ppd-options");
    const UnifiedPrintCapability& capability = snapshot.capability;
    EXPECT_EQ(capability.source, "none");
    EXPECT_TRUE(capability.detectedOptionNames.empty());
    EXPECT_TRUE(capability.privateFamilies.empty());
    EXPECT_TRUE(capability.matchedDictionaryIDs.empty());
    // Lists are joined with commas and no spaces, and empty lists become empty strings. Even with
    // no options, the fitMode and paperOrientation controls are listed.
    const std::map<std::string, std::string> evidence{{"queue", "Office"},         {"source", "none"},
                                                      {"detected_options", ""},    {"matched_dictionaries", ""},
                                                      {"private_families", ""},    {"control_ids", "fitMode,paperOrientation"}};
    EXPECT_EQ(snapshot.evidence, evidence);
}

TEST(PrintQualityCapabilityInterpreterTest, EpsonQueueIsDetectedAndNamesSortByCharacterCode) {
    OptionMap options;
    // All four options carry the single value "1", since only their names matter here.
    for (const char* name : {"media", "PageSize", "EPIJ_Qual", "EPIJ_Medi"}) testing::add(options, makeOption(name, {{"1", ""}}));
    const PrinterCapabilitySnapshot snapshot = PrinterCapabilitySnapshotFactory::makeSnapshot("Photo_XP", options, "cups-ppd-options");
    const UnifiedPrintCapability& capability = snapshot.capability;
    EXPECT_EQ(capability.source, "cups-ppd-options");
    EXPECT_EQ(capability.optionsByName, options);
    // Names sort by character code, so the uppercase names come before "media".
    EXPECT_EQ(capability.detectedOptionNames, (Strings{"EPIJ_Medi", "EPIJ_Qual", "PageSize", "media"}));
    EXPECT_EQ(capability.privateFamilies, (Strings{"epson-epij"}));
    EXPECT_EQ(capability.matchedDictionaryIDs, (Strings{"epson-epij"}));
    EXPECT_EQ(snapshot.evidence.at("detected_options"), "EPIJ_Medi,EPIJ_Qual,PageSize,media");
    EXPECT_EQ(snapshot.evidence.at("private_families"), "epson-epij");
    EXPECT_EQ(snapshot.evidence.at("matched_dictionaries"), "epson-epij");

    // With EPIJ_Medi still present but EPIJ_Qual gone, no private family is found and the generic
    // CUPS dictionary is matched instead.
    options.erase("EPIJ_Qual");
    // interpret is called directly, which gives only the capability without a snapshot.
    const UnifiedPrintCapability generic = PrintQualityCapabilityInterpreter::interpret(options, "cups-ppd-options");
    EXPECT_TRUE(generic.privateFamilies.empty());
    EXPECT_EQ(generic.matchedDictionaryIDs, (Strings{"generic-cups"}));
}

TEST(PrinterCapabilitySnapshotFactoryTest, SnapshotCarriesTheCapabilitySchemaAndListsItsControlIDs) {
    const PrinterCapabilitySnapshot snapshot =
        PrinterCapabilitySnapshotFactory::makeSnapshot("EPSON_Artisan_720", testing::epsonEPIJOptions(), "cups-ppd-options");
    EXPECT_EQ(snapshot.queueName, "EPSON_Artisan_720");
    // The snapshot holds the same schema as its capability.
    EXPECT_EQ(snapshot.controlsSchema, snapshot.capability.controlsSchema);
    // control_ids keeps the schema's order, not alphabetical order.
    EXPECT_EQ(snapshot.evidence.at("control_ids"),
              "paperSize,paperType,printQuality,fitMode,paperOrientation,borderless,colorStyle,enhancement");
    EXPECT_EQ(snapshot.evidence.at("source"), "cups-ppd-options");
    EXPECT_EQ(snapshot.evidence.size(), 6u);
}

} // namespace
} // namespace zephrin
