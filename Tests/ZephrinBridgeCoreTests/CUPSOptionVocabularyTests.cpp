/*
 * Checks two CUPS option lookups: the synonym groups used to find a driver option for an expert
 * control, and the policy that decides when the declared print-scaling "Fill" value is sent for an
 * image bundle. Both compare keys and placements exactly, case included.
 */
#include "ZephrinBridgeCore/PrintSystem/CUPS/BridgeImageBundlePrintScalingPolicy.hpp"
#include "ZephrinBridgeCore/PrintSystem/CUPS/CUPSOptionKey.hpp"
#include "PrintQualityFixtures.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {
using Strings = std::vector<std::string>;

TEST(CUPSOptionKeyTest, ExpertControlCandidateKeysFollowTheSynonymGroups) {
    // The page-size group comes back in this one order whichever member is asked for. The
    // media-type, quality and resolution groups instead put the asked key first.
    const Strings pageSizeGroup{"PageSize", "media", "MediaSize", "media-size", "PageRegion", "EPIJ_Size"};
    // Keys outside every group come back as a one-element list holding only themselves. This
    // includes a lowercase spelling of a member and the empty string.
    const std::vector<std::pair<std::string, Strings>> cases{
        {"EPIJ_Size", pageSizeGroup},
        {"PageRegion", pageSizeGroup},
        {"media", pageSizeGroup},
        {"media-type", {"media-type", "MediaType", "EPIJ_Medi"}},
        {"MediaType", {"MediaType", "media-type", "EPIJ_Medi"}},
        {"EPIJ_Medi", {"EPIJ_Medi", "MediaType", "media-type"}},
        {"print-quality", {"print-quality", "cupsPrintQuality", "EPIJ_Qual"}},
        {"cupsPrintQuality", {"cupsPrintQuality", "print-quality", "EPIJ_Qual"}},
        {"EPIJ_Qual", {"EPIJ_Qual", "cupsPrintQuality", "print-quality"}},
        {"printer-resolution", {"printer-resolution", "Resolution"}},
        {"Resolution", {"Resolution", "printer-resolution"}},
        {"pagesize", {"pagesize"}},
        {"ColorModel", {"ColorModel"}},
        {"EPIJ_Ink_", {"EPIJ_Ink_"}},
        {"", {""}},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(CUPSOptionKey::expertControlCandidateKeys(key), expected) << key;
}

TEST(BridgeImageBundlePrintScalingPolicyTest, OnlyTheDeclaredFillIsEverChosen) {
    using namespace BridgeImageBundlePrintScalingPolicy;
    // Only withFill declares "Fill"; withoutFill has "none" in its place.
    const auto withFill = testing::makeOption("print-scaling", {{"auto", ""}, {"fit", ""}, {"Fill", ""}});
    const auto withoutFill = testing::makeOption("print-scaling", {{"auto", ""}, {"fit", ""}, {"none", ""}});
    constexpr std::string_view canvas = "pageCanvas";
    constexpr std::string_view inside = "imagePayloadInsidePrintableRect";

    // With the page-canvas placement, "Fill" is picked only when the second argument is true. The
    // inside-printable-rect placement picks it even when the argument is false.
    EXPECT_EQ(selectedValue(canvas, false, &withFill), std::nullopt);
    EXPECT_EQ(selectedValue(canvas, true, &withFill), "Fill");
    EXPECT_EQ(selectedValue(inside, false, &withFill), "Fill");
    EXPECT_EQ(selectedValue("ImagePayloadInsidePrintableRect", false, &withFill), std::nullopt);  // placements match exactly
    // Without a declared "Fill", or without any option, the policy yields nothing.
    EXPECT_EQ(selectedValue(canvas, true, &withoutFill), std::nullopt);
    EXPECT_EQ(selectedValue(inside, true, nullptr), std::nullopt);

    // The content-placement override applies only to the inside placement. The physical-page
    // override gives the same results as selectedValue for these inputs.
    EXPECT_EQ(contentPlacementOverrideValue(inside, &withFill), "Fill");
    EXPECT_EQ(contentPlacementOverrideValue(canvas, &withFill), std::nullopt);
    EXPECT_EQ(physicalPageScalingOverrideValue(canvas, true, &withFill), "Fill");
    EXPECT_EQ(physicalPageScalingOverrideValue(inside, false, &withFill), "Fill");
    EXPECT_EQ(physicalPageScalingOverrideValue(canvas, false, &withFill), std::nullopt);
    EXPECT_EQ(physicalPageScalingOverrideValue(canvas, true, &withoutFill), std::nullopt);
}

} // namespace
} // namespace zephrin
