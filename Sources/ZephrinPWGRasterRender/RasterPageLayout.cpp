/*
 * Turns settings and an upright image size into a page. It resolves the orientation, sizes the
 * page from the paper's inches at the dpi, and checks it against the pixel limit. It then converts
 * the millimetre margins into a printable box whose edges are rounded to whole pixels.
 */
#include "ZephrinPWGRasterRender/RasterPageLayout.hpp"

#include <algorithm>
#include <cmath>

#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"

namespace zephrin {
namespace {

constexpr double millimetresPerInch = 25.4;
// Below this printable width or height the margins are refused.
constexpr double minimumPrintablePixels = 16;

// A side in inches as whole pixels at dpi, halves away from zero, at least 1.
std::int64_t pagePixels(double inches, int dpi) { return std::max<std::int64_t>(1, std::llround(inches * dpi)); }

} // namespace

RasterOrientation resolvedOrientation(RasterOrientation requested, std::int64_t imageWidth, std::int64_t imageHeight) {
    if (requested != RasterOrientation::automatic) return requested;
    // A square image, width equal to height, gets portrait.
    return imageWidth > imageHeight ? RasterOrientation::landscape : RasterOrientation::portrait;
}

RasterPageLayout rasterPageLayout(const RasterRenderSettings& settings, std::int64_t imageWidth,
                                  std::int64_t imageHeight, std::int64_t maxPixels) {
    RasterPageLayout layout;
    layout.orientation = resolvedOrientation(settings.orientation, imageWidth, imageHeight);
    const RasterPaperInches paper = paperInches(settings.paperSize);
    const double shorter = std::min(paper.width, paper.height);
    const double longer = std::max(paper.width, paper.height);
    const bool portrait = layout.orientation == RasterOrientation::portrait;
    // Portrait takes the paper's shorter side as width. For 4x6 at 300 dpi that is llround(1200)
    // by llround(1800), a page of 1200 by 1800 pixels.
    layout.width = pagePixels(portrait ? shorter : longer, settings.dpi);
    layout.height = pagePixels(portrait ? longer : shorter, settings.dpi);
    // Checked before the margins, so an oversized page reports rasterTooLarge even when its
    // margins are also bad.
    if (layout.width * layout.height > maxPixels) throw PWGRasterRenderError::rasterTooLarge(layout.width, layout.height);

    // At 300 dpi this is about 11.811 pixels per mm, so a 5 mm margin is about 59.06 pixels.
    const double pixelsPerMM = settings.dpi / millimetresPerInch;
    const RasterMargins& margins = settings.marginsMM;
    const double left = pixelsPerMM * margins.left;
    const double top = pixelsPerMM * margins.top;
    const double printableWidth = static_cast<double>(layout.width) - left - pixelsPerMM * margins.right;
    const double printableHeight = static_cast<double>(layout.height) - top - pixelsPerMM * margins.bottom;
    if (printableWidth < minimumPrintablePixels || printableHeight < minimumPrintablePixels)
        throw PWGRasterRenderError::invalidMargin("边距超过可打印区域");
    // Both edges of the box land on whole pixels, so neither margin gains more than half a pixel.
    const std::int64_t x0 = std::llround(left);
    const std::int64_t y0 = std::llround(top);
    // Width and height are rounded edge minus rounded edge. With 5 mm on each side of that
    // 1200-pixel page, the left edge 59.06 becomes 59 and the right edge 1140.94 becomes 1141,
    // giving a width of 1082.
    layout.printable = {x0, y0, std::llround(left + printableWidth) - x0, std::llround(top + printableHeight) - y0};
    return layout;
}

} // namespace zephrin
