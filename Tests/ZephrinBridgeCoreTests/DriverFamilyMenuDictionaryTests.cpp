/*
 * Exercises the compiled driver-family menu dictionary, which maps app-level paper size, paper
 * type and quality choices to driver value spellings, and the candidate rules that pick one of
 * those values from what a queue declares. Lookups key on exact app values. Unknown values give
 * empty lists or nullopt, except generic quality, which falls back to a standard pair. The photo
 * rule list comes in fixed groups (fixed settings, then media, then quality).
 */
#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuDictionary.hpp"
#include "PrintQualityFixtures.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {
namespace Dictionary = DriverFamilyMenuDictionary;
using Strings = std::vector<std::string>;

TEST(DriverFamilyMenuDictionaryTest, PageSizeCandidatesPutBorderlessVariantsBeforeThePlainValues) {
    // Each plain spelling gets a ".Borderless" and a "-borderless" variant. All variants come
    // first, in plain order, then the plain spellings, so fourBySix's three plain values become
    // nine candidates.
    EXPECT_EQ(Dictionary::pageSizeCandidates("fourBySix", false), (Strings{"4x6", "Index4x6", "na_index-4x6_4x6in"}));
    EXPECT_EQ(Dictionary::pageSizeCandidates("fourBySix", true),
              (Strings{"4x6.Borderless", "4x6-borderless", "Index4x6.Borderless", "Index4x6-borderless", "na_index-4x6_4x6in.Borderless",
                       "na_index-4x6_4x6in-borderless", "4x6", "Index4x6", "na_index-4x6_4x6in"}));
    // A4 has a single plain spelling, hence its two variants and then "A4".
    EXPECT_EQ(Dictionary::pageSizeCandidates("a4", true), (Strings{"A4.Borderless", "A4-borderless", "A4"}));
    EXPECT_EQ(Dictionary::standardPageSizeCandidates("fiveInch"), (Strings{"PhotoL", "3.5x5"}));
    // Sizes without an entry give an empty list whether or not borderless is asked for.
    for (const bool borderless : {false, true}) {
        EXPECT_TRUE(Dictionary::pageSizeCandidates("letter", borderless).empty());
        EXPECT_TRUE(Dictionary::pageSizeCandidates("FourBySix", borderless).empty());  // app values match exactly
    }
}

TEST(DriverFamilyMenuDictionaryTest, BorderlessMarkersMatchInAnyCaseButOnlyWhole) {
    // Markers match in any case, with a dot, hyphen, underscore, space or parenthesis next to
    // them.
    for (const char* text : {"4x6.Borderless", "A4-BORDERLESS", "FullBleed Letter", "a4_nmgn", "Photo (NMGN)"})
        EXPECT_TRUE(Dictionary::pageSizeValueLooksBorderless(text)) << text;
    // A prefix of a marker ("Border", "nmg"), a marker split by a space ("full bleed") and the
    // empty string do not count.
    for (const char* text : {"4x6", "", "Border", "full bleed", "nmg", "T4X6FULL"})
        EXPECT_FALSE(Dictionary::pageSizeValueLooksBorderless(text)) << text;
}

TEST(DriverFamilyMenuDictionaryTest, QualityLookupsFallBackToStandardWhileMediaLookupsHaveNoDefault) {
    EXPECT_EQ(Dictionary::resolutionCandidates("best"), (Strings{"720x720dpi", "600dpi", "600x600dpi"}));
    EXPECT_EQ(Dictionary::resolutionCandidates("ultra"), (Strings{"360x360dpi", "300dpi", "300x300dpi"}));
    const std::vector<PrintQualityOptionAssignment> standard{{"print-quality", "normal"}, {"printer-resolution", "360dpi"}};
    // "ultra" has its own resolution list but no generic assignment, so it gets the standard pair.
    EXPECT_EQ(Dictionary::genericQualityAssignments("ultra"), standard);
    EXPECT_EQ(Dictionary::genericQualityAssignments("best"),
              (std::vector<PrintQualityOptionAssignment>{{"print-quality", "high"}, {"printer-resolution", "720dpi"}}));
    // "Best" with a capital B is not the "best" key, so it gets the same candidates an unknown
    // quality gets in the photo rules below.
    EXPECT_EQ(Dictionary::epsonQualityCandidates("Best"), (Strings{"304", "303"}));

    // Media lookups have no default: an unknown paper yields nullopt or an empty list.
    EXPECT_EQ(Dictionary::fallbackMediaValue("fiveInch"), "oe_photo-l_3.5x5in");
    EXPECT_EQ(Dictionary::fallbackMediaValue("letter"), std::nullopt);
    EXPECT_EQ(Dictionary::mediaTypeValue("matte"), "photographic-matte");
    EXPECT_EQ(Dictionary::mediaTypeValue("transparency"), std::nullopt);
    EXPECT_TRUE(Dictionary::epsonMediaCandidates("transparency").empty());

    // Only listed paper types prefer borderless media, and the lookup is case-sensitive.
    EXPECT_FALSE(Dictionary::prefersBorderlessMedia("plain"));
    EXPECT_TRUE(Dictionary::prefersBorderlessMedia("glossy"));
    EXPECT_TRUE(Dictionary::prefersBorderlessMedia("matte"));
    EXPECT_FALSE(Dictionary::prefersBorderlessMedia("Glossy"));
}

TEST(DriverFamilyMenuDictionaryTest, EpsonPhotoRulesListFixedBorderlessMediaAndQualityRulesInOrder) {
    using Rule = PrintQualityCandidateRule;
    // The fixed settings come first. Then come two media rules that carry the same candidates
    // under the two media option keys, and last the single quality rule.
    EXPECT_EQ(Dictionary::epsonPhotoRules("glossy", "best", true),
              (std::vector<Rule>{{"EPIJ_Ink_", {"1"}, true},
                                 {"EPIJ_Mode", {"0"}, true},
                                 {"EPIJ_OSColMat", {"1"}, true},
                                 {"EPIJ_CMat", {"0"}, true},
                                 {"EPIJ_CCor", {"4"}, true},
                                 {"EPIJ_Bdls", {"1"}, true},
                                 {"EPIJ_exmg", {"0"}, true},
                                 {"EPIJ_Medi", {"13", "145", "92"}, true},
                                 {"MediaType", {"13", "145", "92"}, true},
                                 {"EPIJ_Qual", {"306", "305"}, true}}));
    // Without borderless the list shrinks from ten rules to eight, so the media rules sit at
    // indexes five and six and quality at seven.
    const auto plainProof = Dictionary::epsonPhotoRules("plain", "proof", false);
    ASSERT_EQ(plainProof.size(), 8u);
    EXPECT_EQ(plainProof[5], (Rule{"EPIJ_Medi", {"0"}, true}));
    EXPECT_EQ(plainProof[6], (Rule{"MediaType", {"0"}, true}));
    EXPECT_EQ(plainProof[7], (Rule{"EPIJ_Qual", {"303", "304"}, true}));

    // An unknown paper type still produces the media rules, only with no candidates. Its quality
    // list is the same fallback that "Best" gets above.
    const auto unknown = Dictionary::epsonPhotoRules("transparency", "ultra", false);
    ASSERT_EQ(unknown.size(), 8u);
    EXPECT_EQ(unknown[5], (Rule{"EPIJ_Medi", {}, true}));
    EXPECT_EQ(unknown[7], (Rule{"EPIJ_Qual", {"304", "303"}, true}));
}

TEST(PrintQualityCandidateRuleTest, ResolvesByCandidateOrderInTheDriversSpelling) {
    UnifiedPrintCapability capability;
    capability.optionsByName = testing::epsonEPIJOptions();
    // The queue's quality option declares "305" before "306".
    capability.optionsByName["EPIJ_Qual"] = testing::makeOption("EPIJ_Qual", {{"305", ""}, {"306", ""}});
    struct Case {
        PrintQualityCandidateRule rule;
        std::optional<PrintQualityOptionAssignment> expected;
    };
    // The rule's candidate order beats the declared order, so "306" is picked although the queue
    // lists "305" first. Option names match exactly, but values match in any case and come back in
    // the queue's spelling ("fill" for "FILL").
    const std::vector<Case> cases{
        {{"EPIJ_Qual", {"306", "305"}, true}, PrintQualityOptionAssignment{"EPIJ_Qual", "306"}},
        {{"EPIJ_Qual", {"303", "304"}, true}, std::nullopt},
        {{"EPIJ_Medi", {}, true}, std::nullopt},
        {{"EPIJ_Bright", {"1"}, true}, std::nullopt},                                   // the queue has no such option
        {{"epij_qual", {"306"}, true}, std::nullopt},                                   // option names match exactly
        {{"print-scaling", {"FILL"}, true}, PrintQualityOptionAssignment{"print-scaling", "fill"}},
        {{"EPIJ_Bright", {"2", "1"}, false}, PrintQualityOptionAssignment{"EPIJ_Bright", "2"}},  // no declaration needed
        {{"EPIJ_Bright", {}, false}, std::nullopt},
    };
    // When the third field is false, the first candidate is returned without consulting the queue,
    // so "EPIJ_Bright" resolves although the queue lacks it. An empty candidate list gives nothing
    // either way.
    for (const Case& c : cases) EXPECT_EQ(c.rule.resolve(capability), c.expected) << c.rule.key;
}

} // namespace
} // namespace zephrin
