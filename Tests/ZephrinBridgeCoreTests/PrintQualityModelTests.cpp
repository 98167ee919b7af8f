/*
 * Checks the plain model types on their own, without the interpreter. It covers value matching on
 * PrintQualityOptionDefinition, option lookup and Epson support on UnifiedPrintCapability, and
 * private-family parsing. It also covers control lookup in a schema and the ticket's option map.
 * Each test builds its values directly and shares nothing with the others.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityControlsSchema.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityOptionDefinition.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityResolvedTicket.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/UnifiedPrintCapability.hpp"
#include "PrintQualityFixtures.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

// The name is fixed because only values and the default matter to the methods under test.
PrintQualityOptionDefinition optionWithValues(std::vector<std::string> values, std::optional<std::string> defaultValue = std::nullopt) {
    PrintQualityOptionDefinition option;
    option.name = "print-scaling";
    option.values = std::move(values);
    option.defaultValue = std::move(defaultValue);
    return option;
}

TEST(PrintQualityOptionDefinitionTest, SupportedValuePrefersAnExactMatchAndKeepsTheDeclaredSpelling) {
    struct Case {
        std::vector<std::string> declared;
        std::optional<std::string> requested;
        std::optional<std::string> expected;
    };
    // An absent request gives nullopt, and so does a blank one, even when "" is declared.
    // Otherwise the request is trimmed and compared without case, and an exact spelling beats an
    // earlier case-insensitive match. The result always uses the declared spelling, and NFC and
    // NFD forms compare equal.
    const std::vector<Case> cases{
        {{"fill"}, std::nullopt, std::nullopt},
        {{"fill", ""}, "", std::nullopt},
        {{"fill"}, " \n\t", std::nullopt},
        {{"fill"}, " fill\n", "fill"},
        {{"fit", "Fill"}, "FILL", "Fill"},
        {{"fit", "Fill"}, "  FILL ", "Fill"},
        {{"Fill", "fill"}, "fill", "fill"},           // the exact match wins over the earlier one
        {{"fill", "FILL"}, "FILL", "FILL"},
        {{"fit", "none"}, "fill", std::nullopt},
        {{"caf\xC3\xA9"}, "cafe\xCC\x81", "caf\xC3\xA9"},  // canonically equivalent forms are equal
    };
    for (const Case& c : cases)
        EXPECT_EQ(optionWithValues(c.declared).supportedValue(c.requested), c.expected) << c.requested.value_or("<none>");
}

TEST(PrintQualityOptionDefinitionTest, SupportsComparesExactly) {
    // supports does no trimming or case folding, unlike supportedValue.
    const PrintQualityOptionDefinition option = optionWithValues({"Fill", " fit"});
    EXPECT_TRUE(option.supports("Fill"));
    EXPECT_FALSE(option.supports("fill"));
    EXPECT_FALSE(option.supports("fit"));
    EXPECT_TRUE(option.supports(" fit"));
}

TEST(PrintQualityOptionDefinitionTest, PreferredValueFollowsCandidateOrderNotDriverOrder) {
    // The first candidate that matches a declared value wins, matched without case ("4x6" finds
    // "4X6") but untrimmed.
    const PrintQualityOptionDefinition option = optionWithValues({"A6", "4X6"});
    EXPECT_EQ(option.preferredValue({"4x6", "A6"}), "4X6");
    EXPECT_EQ(option.preferredValue({"A6", "4x6"}), "A6");
    EXPECT_EQ(option.preferredValue({" 4x6"}), std::nullopt);  // candidates are not trimmed
    EXPECT_EQ(option.preferredValue({}), std::nullopt);
}

TEST(PrintQualityOptionDefinitionTest, ResolvedDefaultValueFallsBackInOrder) {
    // Order of fallbacks: a supported request (trimmed, any case), then a supported driver
    // default, then the first value, then "". Traces: request " a4 " gives A4; request B5 with
    // default A5 gives A5; default Letter is unsupported, so A4; no values gives "".
    EXPECT_EQ(optionWithValues({"A4", "A5"}, "Letter").resolvedDefaultValue(std::nullopt), "A4");
    EXPECT_EQ(optionWithValues({"A4", "A5"}, "a5").resolvedDefaultValue(std::nullopt), "A5");
    EXPECT_EQ(optionWithValues({"A4", "A5"}, "A5").resolvedDefaultValue(" a4 "), "A4");
    EXPECT_EQ(optionWithValues({"A4", "A5"}, "A5").resolvedDefaultValue("B5"), "A5");
    EXPECT_EQ(optionWithValues({}, "A5").resolvedDefaultValue("A5"), "");
}

TEST(UnifiedPrintCapabilityTest, OptionLookupIsExactAndEpsonSupportFollowsPrivateFamilies) {
    UnifiedPrintCapability capability;
    // option looks names up exactly: "pagesize" and "media" find nothing.
    capability.optionsByName = testing::escprArtisanOptions();
    ASSERT_NE(capability.option("PageSize"), nullptr);
    EXPECT_EQ(capability.option("PageSize")->values.front(), "4X6FULL");
    EXPECT_EQ(capability.option("pagesize"), nullptr);
    EXPECT_EQ(capability.option("media"), nullptr);  // no synonyms here
    EXPECT_TRUE(capability.hasDriverOptions());
    EXPECT_FALSE(capability.supportsEpsonEPIJPhotoOptions());
    // Only the exact lower-case raw value in privateFamilies turns on Epson support; the option
    // names alone do not.
    capability.privateFamilies = {"Epson-EPIJ"};
    EXPECT_FALSE(capability.supportsEpsonEPIJPhotoOptions());
    capability.privateFamilies = {"epson-epij"};
    EXPECT_TRUE(capability.supportsEpsonEPIJPhotoOptions());
    EXPECT_FALSE(UnifiedPrintCapability{}.hasDriverOptions());
}

TEST(PrintQualityPrivateFamilyTest, BuildsOnlyFromTheExactRawValue) {
    // printQualityPrivateFamily accepts only the exact string that rawValue produces.
    EXPECT_EQ(printQualityPrivateFamily("epson-epij"), PrintQualityPrivateFamily::epsonEPIJ);
    for (const char* text : {"Epson-epij", "EPSON-EPIJ", "epson-epij ", "", "generic-cups"})
        EXPECT_EQ(printQualityPrivateFamily(text), std::nullopt) << text;
    EXPECT_EQ(rawValue(PrintQualityPrivateFamily::epsonEPIJ), "epson-epij");
}

TEST(PrintQualityControlsSchemaTest, ControlReturnsTheFirstOfEqualIDs) {
    PrintQualityControlsSchema schema;
    // Duplicate IDs are allowed, control returns the first one, and lookup is case-sensitive.
    schema.controls = {{"paperType", "First", "plain", {}, true, "r"}, {"paperType", "Second", "glossy", {}, true, "r"}};
    ASSERT_NE(schema.control("paperType"), nullptr);
    EXPECT_EQ(schema.control("paperType")->label, "First");
    EXPECT_EQ(schema.control("papertype"), nullptr);
}

TEST(PrintQualityResolvedTicketTest, OptionMapHoldsEveryAssignment) {
    PrintQualityResolvedTicket ticket;
    // Each assignment appears in the map under its key with its value.
    ticket.options = {{"PageSize", "4x6.Borderless"}, {"media-type", "photographic-glossy"}, {"print-scaling", "fill"}};
    const std::map<std::string, std::string> expected{
        {"PageSize", "4x6.Borderless"}, {"media-type", "photographic-glossy"}, {"print-scaling", "fill"}};
    EXPECT_EQ(ticket.optionMap(), expected);
}

} // namespace
} // namespace zephrin
