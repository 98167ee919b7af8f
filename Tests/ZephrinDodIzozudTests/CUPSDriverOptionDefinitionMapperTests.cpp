/*
 * Checks that CUPSDriverOptionDefinitionMapper::map turns CUPS driver option records into
 * PrintQualityOptionDefinition values keyed by option keyword, with and without
 * PPDLocalizedLabels. The shared records feed the first two tests: one where the record's own
 * texts are used, and one where localized option and value labels replace them and bring their
 * locales along. The third test builds its own list of broken records and choices to pin down what
 * is dropped, what is kept as it stands, and which record wins when a keyword repeats.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSDriverOptionDefinitionMapper.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using nlohmann::json;
using Definitions = std::map<std::string, PrintQualityOptionDefinition>;

// Builds one choice entry in the shape the records carry; marked is 0 on every choice, so no test
// depends on which choice is marked.
json choice(const char* name, const char* text) { return {{"choice", name}, {"text", text}, {"marked", 0}}; }

// Matte's text is empty: the expected definitions below show it stays in values but gets no entry
// in valueDisplayNames.
const std::vector<PrintSystemRecord> records{
    {{"keyword", "MediaType"}, {"default", "Glossy"}, {"text", "Media Type"},
     {"choices", {choice("Plain", "Plain Paper"), choice("Glossy", "Glossy Photo"), choice("Matte", "")}}},
    {{"keyword", "PageSize"}, {"default", "4x6"}, {"text", "Paper Size"}, {"choices", {choice("4x6", "4 x 6"), choice("A4", "A4")}}},
};

TEST(CUPSDriverOptionDefinitionMapperTest, WithoutLocalizedLabelsTheRecordsTextsAreShown) {
    const Definitions definitions = CUPSDriverOptionDefinitionMapper::map(records, PPDLocalizedLabels::empty());
    // Fields in order: keyword, display name, display locale, values in record order, value
    // display names, value display locales and the record's default.
    const Definitions expected{
        {"MediaType",
         {"MediaType", "Media Type", std::nullopt, {"Plain", "Glossy", "Matte"}, {{"Plain", "Plain Paper"}, {"Glossy", "Glossy Photo"}}, {}, "Glossy"}},
        {"PageSize", {"PageSize", "Paper Size", std::nullopt, {"4x6", "A4"}, {{"4x6", "4 x 6"}, {"A4", "A4"}}, {}, "4x6"}},
    };
    EXPECT_EQ(definitions, expected);
}

TEST(CUPSDriverOptionDefinitionMapperTest, LocalizedLabelsWinWhereTheyExistAndCarryTheirLocales) {
    PPDLocalizedLabels labels;
    labels.optionLabels["PageSize"] = {"纸张尺寸", "zh_CN"};
    // Duplex has no record, and the count check at the end shows that a label alone creates no
    // definition.
    labels.optionLabels["Duplex"] = {"双面", "zh_CN"};
    labels.valueLabels["MediaType"]["Glossy"] = {"光面相纸", "zh"};
    labels.valueLabels["MediaType"]["Matte"] = {"哑光", "zh_CN"};
    // Unknown is not a MediaType choice, so the expected maps below leave it out.
    labels.valueLabels["MediaType"]["Unknown"] = {"未知", "zh_CN"};
    const Definitions definitions = CUPSDriverOptionDefinitionMapper::map(records, labels);

    const PrintQualityOptionDefinition& media = definitions.at("MediaType");
    EXPECT_EQ(media.displayName, "Media Type");
    // MediaType has no option label, so it keeps the record text and has no locale, even though
    // its values are localized.
    EXPECT_EQ(media.displayLocale, std::nullopt);
    EXPECT_EQ(media.values, (std::vector<std::string>{"Plain", "Glossy", "Matte"}));
    EXPECT_EQ(media.valueDisplayNames, (std::map<std::string, std::string>{{"Plain", "Plain Paper"}, {"Glossy", "光面相纸"}, {"Matte", "哑光"}}));
    // Each locale is kept as given, so zh and zh_CN can sit side by side; Plain, which has no
    // label, gets no locale entry.
    EXPECT_EQ(media.valueDisplayLocales, (std::map<std::string, std::string>{{"Glossy", "zh"}, {"Matte", "zh_CN"}}));

    const PrintQualityOptionDefinition& page = definitions.at("PageSize");
    EXPECT_EQ(page.displayName, "纸张尺寸");
    EXPECT_EQ(page.displayLocale, "zh_CN");
    EXPECT_EQ(page.valueDisplayNames, (std::map<std::string, std::string>{{"4x6", "4 x 6"}, {"A4", "A4"}}));
    EXPECT_TRUE(page.valueDisplayLocales.empty());
    EXPECT_EQ(definitions.count("Duplex"), 0u);
}

// Nine records go in; the four with a non-empty string keyword come out, and each of them is kept
// even when its other fields are broken.
TEST(CUPSDriverOptionDefinitionMapperTest, MalformedRecordsAndChoicesAreSkipped) {
    const std::vector<PrintSystemRecord> malformed{
        json::array({1, 2}),
        {{"text", "no keyword"}},
        {{"keyword", ""}, {"text", "empty keyword"}},
        {{"keyword", 7}, {"text", "numeric keyword"}},
        {{"keyword", "NoChoices"}, {"default", 3}, {"text", 5}},
        {{"keyword", "ChoicesNotAList"}, {"choices", {{"choice", "A"}}}, {"text", ""}},
        {{"keyword", "Odd"},
         {"choices", json::array({json{{"text", "no choice"}}, json{{"choice", ""}, {"text", "Empty"}}, json{{"choice", "Bare"}}, json("x"),
                                  json{{"choice", 4}}, json{{"choice", "Twice"}, {"text", "First"}}, json{{"choice", "Twice"}, {"text", "Second"}}})}},
        {{"keyword", "Odd"}, {"text", "Later Odd"}, {"choices", {choice("Only", "Only One")}}},
        {{"keyword", "Odd2"},
         {"choices", json::array({json{{"text", "no choice"}}, json{{"choice", ""}, {"text", "Empty"}}, json{{"choice", "Bare"}},
                                  json{{"choice", "Twice"}, {"text", "First"}}, json{{"choice", "Twice"}, {"text", "Second"}}})}},
    };
    const Definitions definitions = CUPSDriverOptionDefinitionMapper::map(malformed, PPDLocalizedLabels::empty());
    EXPECT_EQ(definitions.size(), 4u);
    // A default and a text that are not strings become nullopt rather than making the mapper drop
    // the record.
    EXPECT_EQ(definitions.at("NoChoices"), (PrintQualityOptionDefinition{"NoChoices", std::nullopt, std::nullopt, {}, {}, {}, std::nullopt}));
    // Choices given as an object rather than a list yield no values.
    EXPECT_EQ(definitions.at("ChoicesNotAList").values, std::vector<std::string>{});
    // An empty text string is kept as an empty display name, unlike a missing text, which is
    // nullopt.
    EXPECT_EQ(definitions.at("ChoicesNotAList").displayName, "");
    // Two records of one keyword: the later one stays.
    EXPECT_EQ(definitions.at("Odd").displayName, "Later Odd");
    EXPECT_EQ(definitions.at("Odd").values, std::vector<std::string>{"Only"});
    const PrintQualityOptionDefinition& odd = definitions.at("Odd2");
    // Only the entry with no choice key is dropped; the empty choice, the bare one and both copies
    // of Twice stay in values, in record order.
    EXPECT_EQ(odd.values, (std::vector<std::string>{"", "Bare", "Twice", "Twice"}));
    EXPECT_EQ(odd.valueDisplayNames.count(""), 0u);
    EXPECT_EQ(odd.valueDisplayNames.count("Bare"), 0u);
    // The duplicate keeps a single name entry; which of its two texts wins is not checked.
    EXPECT_EQ(odd.valueDisplayNames.count("Twice"), 1u);
    EXPECT_EQ(odd.displayName, std::nullopt);
}

} // namespace
} // namespace zephrin
