/*
 * Tests two steps that run in order: RasterRenderSettings::fromHeaders turns x-zephrin request
 * headers into settings, then rasterPageLayout turns those settings, an image size and a pixel
 * limit into page pixel dimensions, an orientation and a printable box. Header tests cover
 * defaults for absent or blank values, trimming, inclusive bounds, and the code and description of
 * each refusal. Layout tests trace page sizes, the pixel ceiling, margins cut from each edge and
 * the minimum printable size. Both steps report problems by throwing PWGRasterRenderError.
 */
#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"
#include "ZephrinPWGRasterRender/RasterPageLayout.hpp"
#include "ZephrinPWGRasterRender/RasterRenderSettings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {
namespace {

using Headers = std::map<std::string, std::string>;

// The error that reading the headers throws; none when they are accepted.
std::optional<PWGRasterRenderError> refusal(const Headers& headers) {
    // Catching only PWGRasterRenderError turns a refusal into a value that table cases can
    // inspect; any other exception still escapes and fails the test.
    try {
        RasterRenderSettings::fromHeaders(headers);
        return std::nullopt;
    } catch (const PWGRasterRenderError& error) {
        return error;
    }
}

TEST(RasterRenderSettingsTest, MissingAndBlankHeadersTakeTheDefaults) {
    const RasterRenderSettings expected;
    EXPECT_EQ(RasterRenderSettings::fromHeaders({}), expected);
    // Empty values and values of only spaces, tabs or line breaks count as absent and take the
    // default.
    const Headers blank{{"x-zephrin-paper-size", " "},      {"x-zephrin-dpi", "\t"},           {"x-zephrin-orientation", ""},
                        {"x-zephrin-scaling", "\r\n"},      {"x-zephrin-margin-top-mm", ""},   {"x-zephrin-media-type", " \n"}};
    EXPECT_EQ(RasterRenderSettings::fromHeaders(blank), expected);
    // Pinning the defaults themselves stops the two comparisons above from passing unnoticed when
    // a default changes.
    EXPECT_EQ(expected.paperSize, RasterPaperSize::fourBySix);
    EXPECT_EQ(expected.dpi, 300);
    EXPECT_EQ(expected.mediaType, "photographic-glossy");
}

TEST(RasterRenderSettingsTest, ReadsTrimmedValues) {
    // Surrounding whitespace is trimmed, one leading plus is allowed on DPI, and margins take
    // decimal and exponent forms, so 2e1 reads as 20.
    const auto settings = RasterRenderSettings::fromHeaders({
        {"x-zephrin-paper-size", " a4 "},
        {"x-zephrin-dpi", "+600"},
        {"x-zephrin-orientation", "landscape\n"},
        {"x-zephrin-scaling", "stretch"},
        {"x-zephrin-margin-top-mm", "1.5"},
        {"x-zephrin-margin-right-mm", "100"},
        {"x-zephrin-margin-bottom-mm", "0"},
        {"x-zephrin-margin-left-mm", "2e1"},
        {"x-zephrin-media-type", "stationery_coated.v2-A"},
    });
    EXPECT_EQ(settings.paperSize, RasterPaperSize::a4);
    EXPECT_EQ(settings.dpi, 600);
    EXPECT_EQ(settings.orientation, RasterOrientation::landscape);
    EXPECT_EQ(settings.scaling, RasterScaling::stretch);
    // Margins are listed top, right, bottom, left, so the left header's 20 comes last.
    EXPECT_EQ(settings.marginsMM, (RasterMargins{1.5, 100, 0, 20}));
    EXPECT_EQ(settings.mediaType, "stationery_coated.v2-A");
}

TEST(RasterRenderSettingsTest, AcceptsTheBoundsOfEachValue) {
    // 72 and 720 are both inside the DPI range, and a leading zero or one plus sign still parses.
    for (const char* dpi : {"72", "720", "0300", "+72"})
        EXPECT_FALSE(refusal({{"x-zephrin-dpi", dpi}}).has_value()) << dpi;
    // Margins run from 0 to 100 mm inclusive; negative zero and a number starting with a point are
    // accepted.
    for (const char* margin : {"0", "100", "100.0", "-0", ".5"})
        EXPECT_FALSE(refusal({{"x-zephrin-margin-left-mm", margin}}).has_value()) << margin;
    EXPECT_FALSE(refusal({{"x-zephrin-media-type", std::string(63, 'a')}}).has_value());
    // Paper names must match exactly, so A4 in capitals is refused in the next test.
    for (const char* paper : {"a4", "fiveInch", "fourBySix"})
        EXPECT_FALSE(refusal({{"x-zephrin-paper-size", paper}}).has_value()) << paper;
}

TEST(RasterRenderSettingsTest, RefusesEachBadValueWithItsDescription) {
    struct Case { Headers headers; PWGRasterRenderError::Code code; std::string description; };
    using Code = PWGRasterRenderError::Code;
    // Each refusal quotes the raw header text. DPI must be a plain integer within 72...720, and a
    // value too large for 64 bits still gives the DPI error. Margins reject NaN, infinity, unit
    // suffixes and hex, and media types reject spaces, non-ASCII text and 64 characters. Paper
    // size is checked before DPI and the top margin before the left, even though the std::map
    // holds dpi and margin-left first.
    const std::vector<Case> cases{
        {{{"x-zephrin-paper-size", "A4"}}, Code::invalidPaperSize, "不支持的 PWG 纸张尺寸：A4。"},
        {{{"x-zephrin-paper-size", "letter"}}, Code::invalidPaperSize, "不支持的 PWG 纸张尺寸：letter。"},
        {{{"x-zephrin-dpi", "71"}}, Code::invalidDPI, "不支持的 PWG DPI：71，仅支持 72...720 的整数。"},
        {{{"x-zephrin-dpi", "721"}}, Code::invalidDPI, "不支持的 PWG DPI：721，仅支持 72...720 的整数。"},
        {{{"x-zephrin-dpi", "300.0"}}, Code::invalidDPI, "不支持的 PWG DPI：300.0，仅支持 72...720 的整数。"},
        {{{"x-zephrin-dpi", "300dpi"}}, Code::invalidDPI, "不支持的 PWG DPI：300dpi，仅支持 72...720 的整数。"},
        {{{"x-zephrin-dpi", "-300"}}, Code::invalidDPI, "不支持的 PWG DPI：-300，仅支持 72...720 的整数。"},
        {{{"x-zephrin-dpi", "+-300"}}, Code::invalidDPI, "不支持的 PWG DPI：+-300，仅支持 72...720 的整数。"},
        {{{"x-zephrin-dpi", "--300"}}, Code::invalidDPI, "不支持的 PWG DPI：--300，仅支持 72...720 的整数。"},
        {{{"x-zephrin-dpi", "--9223372036854775808"}}, Code::invalidDPI, "不支持的 PWG DPI：--9223372036854775808，仅支持 72...720 的整数。"},
        {{{"x-zephrin-dpi", "3 00"}}, Code::invalidDPI, "不支持的 PWG DPI：3 00，仅支持 72...720 的整数。"},
        {{{"x-zephrin-dpi", "99999999999999999999999"}}, Code::invalidDPI,
         "不支持的 PWG DPI：99999999999999999999999，仅支持 72...720 的整数。"},
        {{{"x-zephrin-orientation", "Portrait"}}, Code::invalidOrientation, "不支持的 PWG 页面方向：Portrait。"},
        {{{"x-zephrin-scaling", "crop"}}, Code::invalidScaling, "不支持的 PWG 缩放策略：crop。"},
        {{{"x-zephrin-margin-top-mm", "100.5"}}, Code::invalidMargin, "不支持的 PWG 边距参数：top=100.5。"},
        {{{"x-zephrin-margin-right-mm", "-1"}}, Code::invalidMargin, "不支持的 PWG 边距参数：right=-1。"},
        {{{"x-zephrin-margin-bottom-mm", "nan"}}, Code::invalidMargin, "不支持的 PWG 边距参数：bottom=nan。"},
        {{{"x-zephrin-margin-left-mm", "inf"}}, Code::invalidMargin, "不支持的 PWG 边距参数：left=inf。"},
        {{{"x-zephrin-margin-left-mm", "5mm"}}, Code::invalidMargin, "不支持的 PWG 边距参数：left=5mm。"},
        {{{"x-zephrin-margin-left-mm", "0x10"}}, Code::invalidMargin, "不支持的 PWG 边距参数：left=0x10。"},
        {{{"x-zephrin-media-type", std::string(64, 'a')}}, Code::invalidMediaType, "不支持的 PWG media-type：" + std::string(64, 'a') + "。"},
        {{{"x-zephrin-media-type", "photo glossy"}}, Code::invalidMediaType, "不支持的 PWG media-type：photo glossy。"},
        {{{"x-zephrin-media-type", "光面"}}, Code::invalidMediaType, "不支持的 PWG media-type：光面。"},
        // The first header in reading order is the one reported.
        {{{"x-zephrin-dpi", "10"}, {"x-zephrin-paper-size", "b5"}}, Code::invalidPaperSize, "不支持的 PWG 纸张尺寸：b5。"},
        {{{"x-zephrin-margin-left-mm", "-1"}, {"x-zephrin-margin-top-mm", "101"}}, Code::invalidMargin, "不支持的 PWG 边距参数：top=101。"},
    };
    for (const Case& c : cases) {
        // The expected description is streamed with each check to name the failing case.
        const auto error = refusal(c.headers);
        ASSERT_TRUE(error.has_value()) << c.description;
        EXPECT_EQ(error->code(), c.code) << c.description;
        EXPECT_EQ(error->errorDescription(), c.description);
    }
}

// Builds settings for layout tests; scaling and media type stay at their defaults.
RasterRenderSettings settings(RasterPaperSize paper, int dpi, RasterOrientation orientation, RasterMargins margins = {}) {
    RasterRenderSettings result;
    result.paperSize = paper;
    result.dpi = dpi;
    result.orientation = orientation;
    result.marginsMM = margins;
    return result;
}

// Every page below fits under this ceiling except A4 at 720 dpi; A4 landscape at 600 dpi is 7016 x
// 4961, about 34.8 million.
constexpr std::int64_t maxPixels = 40'000'000;

TEST(RasterPageLayoutTest, PageSizeFollowsPaperResolutionAndOrientation) {
    using P = RasterPaperSize;
    using O = RasterOrientation;
    struct Case { P paper; int dpi; O requested; std::int64_t imageWidth, imageHeight; O used; std::int64_t width, height; };
    // Sizes are inches times DPI rounded to nearest: fourBySix is 4 x 6 and fiveInch 3.5 x 5, so
    // at 73 dpi 3.5 * 73 = 255.5 gives 256. A4 comes from millimetres, 210 / 25.4 * 600 = 4960.6
    // giving 4961, not twice 2480. Automatic orientation is landscape only for an image wider than
    // tall, so a square image stays portrait.
    const std::vector<Case> cases{
        {P::fourBySix, 300, O::automatic, 3000, 4000, O::portrait, 1200, 1800},
        {P::fourBySix, 300, O::automatic, 4000, 3000, O::landscape, 1800, 1200},
        {P::fourBySix, 300, O::automatic, 500, 500, O::portrait, 1200, 1800},
        {P::fourBySix, 300, O::portrait, 4000, 3000, O::portrait, 1200, 1800},
        {P::fourBySix, 300, O::landscape, 3000, 4000, O::landscape, 1800, 1200},
        {P::a4, 300, O::portrait, 1, 1, O::portrait, 2480, 3508},
        {P::a4, 600, O::landscape, 1, 1, O::landscape, 7016, 4961},
        {P::fiveInch, 300, O::portrait, 1, 1, O::portrait, 1050, 1500},
        {P::fourBySix, 72, O::portrait, 1, 1, O::portrait, 288, 432},
        {P::fiveInch, 73, O::portrait, 1, 1, O::portrait, 256, 365},
    };
    for (const Case& c : cases) {
        const auto layout = rasterPageLayout(settings(c.paper, c.dpi, c.requested), c.imageWidth, c.imageHeight, maxPixels);
        EXPECT_EQ(layout.orientation, c.used) << c.width;
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        // With no margins the printable box is the whole page.
        EXPECT_EQ(layout.printable, (RasterPixelBox{0, 0, c.width, c.height}));
    }
}

TEST(RasterPageLayoutTest, APageOverTheLimitIsRefusedWithItsSize) {
    try {
        // 210 / 25.4 * 720 = 5952.8 and 297 / 25.4 * 720 = 8418.9 round to 5953 x 8419, about 50.1
        // million pixels, over the 40 million limit.
        rasterPageLayout(settings(RasterPaperSize::a4, 720, RasterOrientation::portrait), 1, 1, maxPixels);
        FAIL() << "expected rasterTooLarge";
    } catch (const PWGRasterRenderError& error) {
        EXPECT_EQ(error, PWGRasterRenderError::rasterTooLarge(5953, 8419));
        EXPECT_EQ(error.errorDescription(), "PWG Raster 输出尺寸过大：5953x8419，请降低 DPI 或缩小纸张。");
    }
    // Exactly the limit is accepted.
    EXPECT_NO_THROW(rasterPageLayout(settings(RasterPaperSize::fourBySix, 300, RasterOrientation::portrait), 1, 1, 1200 * 1800));
    // One pixel under the page's 2,160,000 count is refused, so a page fails only when its product
    // exceeds the limit.
    EXPECT_THROW(rasterPageLayout(settings(RasterPaperSize::fourBySix, 300, RasterOrientation::portrait), 1, 1, 1200 * 1800 - 1),
                 PWGRasterRenderError);
}

TEST(RasterPageLayoutTest, MarginsShrinkThePrintableBoxFromTheirOwnEdges) {
    // At 254 dpi one millimetre is exactly 10 pixels.
    const auto layout = rasterPageLayout(
        settings(RasterPaperSize::fourBySix, 254, RasterOrientation::portrait, {1, 2, 3, 4}), 1, 1, maxPixels);
    EXPECT_EQ(layout.width, 1016);
    EXPECT_EQ(layout.height, 1524);
    // The box is x, y, width, height: left 4 mm sets x to 40, top 1 mm sets y to 10, and right 2
    // mm and bottom 3 mm take 20 and 30 off the size.
    EXPECT_EQ(layout.printable, (RasterPixelBox{40, 10, 1016 - 40 - 20, 1524 - 10 - 30}));
    // Fractional edges are rounded each on its own: 300 / 25.4 * 10 = 118.11 pixels.
    const auto fractional = rasterPageLayout(
        settings(RasterPaperSize::fourBySix, 300, RasterOrientation::portrait, {10, 10, 10, 10}), 1, 1, maxPixels);
    // Right and bottom edges are rounded positions, 1200 - 118 = 1082 and 1800 - 118 = 1682, and
    // each size is the far edge minus the near one.
    EXPECT_EQ(fractional.printable, (RasterPixelBox{118, 118, 1082 - 118, 1682 - 118}));
}

TEST(RasterPageLayoutTest, MarginsThatLeaveLessThan16PixelsAreRefused) {
    // 95.9 mm and 96 mm both round to a 272-pixel margin, yet only the first passes, so the
    // 16-pixel floor is tested on unrounded sizes.
    struct Case { RasterMargins margins; bool refused; };
    // fourBySix portrait at 72 dpi is 288 x 432 pixels; 72 / 25.4 pixels per millimetre.
    const std::vector<Case> cases{
        {{0, 50, 0, 50}, true},    // 288 - 2 * 141.7 leaves nothing
        {{0, 0, 0, 95.9}, false},  // 288 - 271.8 = 16.2 pixels
        {{0, 0, 0, 96}, true},     // 288 - 272.1 = 15.9 pixels
        {{100, 0, 50, 0}, true},   // 432 - 283.5 - 141.7 = 6.8 pixels
        {{0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const auto run = [&] {
            rasterPageLayout(settings(RasterPaperSize::fourBySix, 72, RasterOrientation::portrait, c.margins), 1, 1, maxPixels);
        };
        if (c.refused) {
            try {
                run();
                ADD_FAILURE() << "accepted " << c.margins.left;
            } catch (const PWGRasterRenderError& error) {
                // Layout refusals carry one fixed margin reason instead of naming an edge as
                // header refusals do.
                EXPECT_EQ(error.errorDescription(), "不支持的 PWG 边距参数：边距超过可打印区域。");
            }
        } else {
            EXPECT_NO_THROW(run());
        }
    }
}

} // namespace
} // namespace zephrin
