/*
 * Tests the lookup order of BridgeExpertOptionLocalization against a small inline JSON fixture. An
 * option label is sought in stages: first by exact key, then ignoring case, then with separators
 * removed. Empty labels are skipped; if the main table gives no label, the fallback table is
 * tried, and last the caller's fallback text is used. A value label comes from the option's own
 * table first, then from the global table, then from the fallback. Decoding needs all five keys
 * with string maps, and the shipped labels must load.
 */
#include "ZephrinBridgeShared/BridgeExpertOptionLocalization.hpp"
#include "ZephrinBridgeShared/BridgeResourceError.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

// The "Empty" option has an empty label so that the fallback table must answer for it. The value
// table is keyed by lowercase "printquality" and holds an empty "Blank" entry.
BridgeExpertOptionLocalization fixture() {
    return BridgeExpertOptionLocalization::decode(R"({
        "schemaVersion": 1,
        "optionLabels": {"PrintQuality": "打印质量", "Empty": "", "MediaType": "纸张类型"},
        "fallbackOptionLabels": {"Empty": "备用", "Quality": "质量"},
        "globalValueLabels": {"High": "高", "Photo": "照片"},
        "optionValueLabels": {"printquality": {"High": "精细", "Blank": ""}}
    })");
}

// Keys are trimmed, compared ignoring case, and stripped of hyphens and underscores, so
// "print-quality" and "Print_Quality" both find "PrintQuality".
TEST(BridgeExpertOptionLocalizationTest, OptionLabelsMatchExactlyThenIgnoringCaseThenCompacted) {
    const auto labels = fixture();
    struct Case { std::string key; std::string fallback; std::string expected; };
    const std::vector<Case> cases{
        {"PrintQuality", "x", "打印质量"},
        {"  PrintQuality\n", "x", "打印质量"},
        {"printquality", "x", "打印质量"},
        {"print-quality", "x", "打印质量"},
        {"Print_Quality", "x", "打印质量"},
        {"Empty", "x", "备用"},         // an empty label is skipped, the fallback table answers
        {"", "Quality", "质量"},        // an empty key finds nothing, then the fallback is looked up
        {"   ", "MediaType", "纸张类型"},
        {"Unknown", "Unknown Option", "Unknown Option"},
    };
    // The key is streamed with each failure to show which spelling missed.
    for (const Case& c : cases) EXPECT_EQ(labels.optionLabel(c.key, c.fallback), c.expected) << c.key;
}

TEST(BridgeExpertOptionLocalizationTest, ValueLabelsPreferTheOptionsOwnEntryAndKeepChineseFallbacks) {
    const auto labels = fixture();
    // The "PrintQuality" option reaches the "printquality" table, so option keys are matched
    // ignoring case there.
    EXPECT_EQ(labels.valueLabel("PrintQuality", "High", "High"), "精细");
    // MediaType has no value table of its own, so the global "High" label answers.
    EXPECT_EQ(labels.valueLabel("MediaType", "High", "High"), "高");
    EXPECT_EQ(labels.valueLabel("PrintQuality", "Photo", "Photo"), "照片");
    // An empty entry in the option's table yields the caller's fallback text.
    EXPECT_EQ(labels.valueLabel("PrintQuality", "Blank", "Blank"), "Blank");
    // A fallback already written in Chinese is returned as it is, even though the option's table
    // has a label for "High".
    EXPECT_EQ(labels.valueLabel("PrintQuality", "High", "高质量 (驱动)"), "高质量 (驱动)");
    // The value "unknown" finds nothing, so the fallback "photo" is looked up next and matches the
    // global "Photo" ignoring case.
    EXPECT_EQ(labels.valueLabel("PrintQuality", "unknown", "photo"), "照片");
    // Because the option key is not trimmed, " PrintQuality" misses the option table and the
    // global "High" label is used.
    EXPECT_EQ(labels.valueLabel(" PrintQuality", "High", "High"), "高");  // the option key is not trimmed
}

// Decoding throws for a missing key, a non-string label, or a per-option value map that is not an
// object; empty maps are accepted.
TEST(BridgeExpertOptionLocalizationTest, EveryKeyIsRequiredAndMapsMayBeEmpty) {
    EXPECT_NO_THROW(BridgeExpertOptionLocalization::decode(
        R"({"schemaVersion":1,"optionLabels":{},"fallbackOptionLabels":{},"globalValueLabels":{},"optionValueLabels":{}})"));
    EXPECT_THROW(BridgeExpertOptionLocalization::decode(
                     R"({"schemaVersion":1,"optionLabels":{},"fallbackOptionLabels":{},"globalValueLabels":{}})"),
                 JSONDecodingError);
    EXPECT_THROW(BridgeExpertOptionLocalization::decode(
                     R"({"schemaVersion":1,"optionLabels":{"a":1},"fallbackOptionLabels":{},"globalValueLabels":{},"optionValueLabels":{}})"),
                 JSONDecodingError);
    EXPECT_THROW(BridgeExpertOptionLocalization::decode(
                     R"({"schemaVersion":1,"optionLabels":{},"fallbackOptionLabels":{},"globalValueLabels":{},"optionValueLabels":{"a":"b"}})"),
                 JSONDecodingError);
}

TEST(BridgeExpertOptionLocalizationTest, ShippedLabelsLoad) {
    const auto& labels = BridgeExpertOptionLocalization::shared();
    // The shipped file resolves "media-type" through the separator-insensitive match.
    EXPECT_EQ(labels.optionLabel("media-type", "media-type"), "纸张类型");
    testing::TemporaryDirectory root;
    // A candidate folder with no labels file makes load throw BridgeResourceError, which is
    // distinct from the JSONDecodingError thrown for bad contents.
    EXPECT_THROW(BridgeExpertOptionLocalization::load({root.path()}), BridgeResourceError);
}

} // namespace
} // namespace zephrin
