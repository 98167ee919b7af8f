// Where an image goes on a raster page: the page's orientation and size in pixels and the printable
// box inside its margins, in whole pixels from the top-left corner. Pure functions over plain values;
// safe from any thread. The render helper lays the page out, and the service reads the same layout
// from the image's size for the headers that describe it.
#pragma once

#include <cstdint>

#include "ZephrinPWGRasterRender/RasterRenderSettings.hpp"

namespace zephrin {

// An image's pixel size with its stored orientation applied.
struct RasterImageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const RasterImageSize&, const RasterImageSize&) = default;
};

struct RasterPixelBox {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const RasterPixelBox&, const RasterPixelBox&) = default;
};

struct RasterPageLayout {
    // Never automatic.
    RasterOrientation orientation = RasterOrientation::portrait;
    std::int64_t width = 0;
    std::int64_t height = 0;
    RasterPixelBox printable;

    friend bool operator==(const RasterPageLayout&, const RasterPageLayout&) = default;
};

// The orientation to use: automatic becomes landscape for an image wider than tall, else portrait.
RasterOrientation resolvedOrientation(RasterOrientation requested, std::int64_t imageWidth, std::int64_t imageHeight);

// The page for the settings and an upright image of the given size. Throws PWGRasterRenderError
// rasterTooLarge when the page has more than maxPixels pixels, and invalidMargin when the margins
// leave less than 16 pixels of printable width or height.
RasterPageLayout rasterPageLayout(const RasterRenderSettings& settings, std::int64_t imageWidth,
                                  std::int64_t imageHeight, std::int64_t maxPixels);

} // namespace zephrin
