/*
 * Tests how BridgeJobProgressEvidence::resolved turns a CUPS job's attributes, an optional
 * expected page count and a job state into done-of-total progress with a granularity. It also
 * tests that progress granularities round-trip through their raw text. Each case lists its inputs
 * and the evidence that must result, or none.
 */
#include "ZephrinBridgeCore/PrintJob/BridgeJobProgressEvidence.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using Evidence = BridgeJobProgressEvidence;
constexpr auto page = BridgeJobProgressGranularity::page;
constexpr auto sheet = BridgeJobProgressGranularity::sheet;

TEST(BridgeJobProgressEvidenceTest, ResolvesImpressionsThenSheets) {
    struct Case {
        const char* name;
        nlohmann::json attributes;
        std::optional<std::int64_t> expected;
        const char* state;
        std::optional<Evidence> result;
    };
    // Impressions are tried first, and media sheets are tried when impressions give nothing. An
    // expected count becomes the total, and a CUPS total below it yields nothing. Without any
    // total, the done count serves as the total. Zero done, negative done, or done above the total
    // yields nothing. A completed job short of its expected count falls back to sheets, and with
    // no sheets it yields nothing, whereas a printing job at 2 of 3 is not shown failing. An
    // expected count of zero acts as one.
    const std::vector<Case> cases{
        {"no attributes", nlohmann::json::object(), std::nullopt, "printing", std::nullopt},
        {"not an object", nlohmann::json::array(), std::nullopt, "printing", std::nullopt},
        {"impressions", {{"job-impressions-completed", 2}, {"job-impressions", 4}}, std::nullopt, "printing", Evidence{2, 4, page}},
        {"expected equals CUPS total", {{"job-impressions-completed", 2}, {"job-impressions", 4}}, 4, "printing", Evidence{2, 4, page}},
        {"CUPS total below expected", {{"job-impressions-completed", 2}, {"job-impressions", 4}}, 6, "printing", std::nullopt},
        {"expected pages win over a larger CUPS total", {{"job-impressions-completed", 2}, {"job-impressions", 8}}, 3, "printing",
         Evidence{2, 3, page}},
        {"no total: done count is the total", {{"job-impressions-completed", 3}}, std::nullopt, "printing", Evidence{3, 3, page}},
        {"nothing done yet", {{"job-impressions-completed", 0}}, std::nullopt, "printing", std::nullopt},
        {"nothing done, sheets decide",
         {{"job-impressions-completed", 0}, {"job-media-sheets-completed", 1}, {"job-media-sheets", 2}}, std::nullopt, "printing",
         Evidence{1, 2, sheet}},
        {"completed exactly", {{"job-impressions-completed", 3}}, 3, "Completed", Evidence{3, 3, page}},
        {"completed short, sheets full",
         {{"job-impressions-completed", 2}, {"job-media-sheets-completed", 3}, {"job-media-sheets", 3}}, 3, "completed",
         Evidence{3, 3, sheet}},
        {"completed short, no sheets", {{"job-impressions-completed", 2}}, 3, "completed", std::nullopt},
        {"done exceeds expected", {{"job-impressions-completed", 5}}, 4, "printing", std::nullopt},
        {"negative done", {{"job-impressions-completed", -1}, {"job-impressions", 4}}, std::nullopt, "printing", std::nullopt},
        {"done as decimal text", {{"job-impressions-completed", "2"}, {"job-impressions", "+4"}}, std::nullopt, "printing",
         Evidence{2, 4, page}},
        {"done as fractional number", {{"job-impressions-completed", 2.7}, {"job-impressions", 4}}, std::nullopt, "printing",
         Evidence{2, 4, page}},
        {"done as text with a fraction", {{"job-impressions-completed", "2.0"}}, std::nullopt, "printing", std::nullopt},
        {"done as text with a blank", {{"job-impressions-completed", " 2"}}, std::nullopt, "printing", std::nullopt},
        {"done as words", {{"job-impressions-completed", "two"}}, std::nullopt, "printing", std::nullopt},
        {"done with two signs", {{"job-impressions-completed", "+-2"}}, std::nullopt, "printing", std::nullopt},
        {"done as boolean", {{"job-impressions-completed", true}}, std::nullopt, "printing", std::nullopt},
        {"done beyond 64 bits", {{"job-impressions-completed", 1e30}}, std::nullopt, "printing", std::nullopt},
        {"media progress is ignored", {{"job-media-progress", 50}}, std::nullopt, "printing", std::nullopt},
        {"zero expected counts as one", {{"job-impressions-completed", 1}}, 0, "printing", Evidence{1, 1, page}},
    };
    // Counts may be integers, fractional numbers (2.7 reads as 2) or digit text with one optional
    // sign. Text with a blank, a fraction, words or two signs is rejected, as are booleans and
    // values beyond 64 bits.
    for (const Case& c : cases)
        EXPECT_EQ(Evidence::resolved(c.attributes, c.expected, c.state), c.result) << c.name;
}

TEST(BridgeJobProgressGranularityTest, RawValuesRoundTripExactly) {
    // allCases yields every granularity, and each one's raw value must decode back to that same
    // granularity.
    for (const auto granularity : bridgeJobProgressGranularityRawValues.allCases())
        EXPECT_EQ(bridgeJobProgressGranularityFromRawValue(rawValue(granularity)), granularity);
    // Decoding is case-sensitive and accepts no names beyond the raw values.
    EXPECT_FALSE(bridgeJobProgressGranularityFromRawValue("Page").has_value());
    EXPECT_FALSE(bridgeJobProgressGranularityFromRawValue("document").has_value());
}

} // namespace
} // namespace zephrin
