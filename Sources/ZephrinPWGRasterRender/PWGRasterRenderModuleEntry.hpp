// The entry of the raster render module, the shared object that holds the image decoding (libvips)
// and the raster writing: the service loads it on its first render, so a start that renders nothing
// maps none of those libraries. A table of plain function pointers; the module keeps no state but
// libvips's process-wide start, and its functions are safe from any thread. Failures are thrown as
// PWGRasterRenderError across the module's edge (both sides share the C++ runtime).
#pragma once

#include <cstdint>
#include <string_view>

#include "ZephrinPWGRasterRender/RasterPageLayout.hpp"
#include "ZephrinPWGRasterRender/RasterRenderSettings.hpp"

namespace zephrin {

// An image's pixel size with its stored orientation applied.
struct RasterImageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct PWGRasterRenderModuleEntry {
    // Changes whenever the table or an argument changes, so a stale module is refused.
    static constexpr int currentVersion = 1;
    int version = currentVersion;

    // Reads the image's header without decoding its pixels (RasterImageRenderer's inspectRasterImage).
    RasterImageSize (*inspectImage)(std::string_view body, std::int64_t maxBufferedPixels) = nullptr;

    // Draws the image on the page of layout and writes the page to the existing file at path, band by
    // band as it is drawn (writeRasterPage).
    void (*writePage)(std::string_view body, const RasterImageSize& image, const RasterPageLayout& layout, RasterScaling scaling,
                      int dpi, const char* mediaType, const char* outputType, const char* path) = nullptr;
};

// The name of the module's one exported function, which returns its entry table.
inline constexpr char pwgRasterRenderModuleEntrySymbol[] = "zephrinPWGRasterRenderModuleEntry";
using PWGRasterRenderModuleEntryFunction = const PWGRasterRenderModuleEntry* (*)();

} // namespace zephrin
