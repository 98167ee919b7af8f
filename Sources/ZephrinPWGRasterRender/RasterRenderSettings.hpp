// The page a raster render is asked for, read from the request's headers: paper, resolution,
// orientation, scaling, margins and media type, with their raw values. Plain values; safe to copy.
// The service reads them and hands them to the render helper as headers again.
#pragma once

#include <map>
#include <string>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin {

enum class RasterPaperSize { a4, fiveInch, fourBySix };
inline constexpr RawValueTable<RasterPaperSize, 3> rasterPaperSizeRawValues{{{
    {RasterPaperSize::a4, "a4"},
    {RasterPaperSize::fiveInch, "fiveInch"},
    {RasterPaperSize::fourBySix, "fourBySix"},
}}};

// The paper's width and height in inches, portrait.
struct RasterPaperInches {
    double width;
    double height;
};
RasterPaperInches paperInches(RasterPaperSize paperSize);

enum class RasterOrientation { automatic, portrait, landscape };
inline constexpr RawValueTable<RasterOrientation, 3> rasterOrientationRawValues{{{
    {RasterOrientation::automatic, "auto"},
    {RasterOrientation::portrait, "portrait"},
    {RasterOrientation::landscape, "landscape"},
}}};

enum class RasterScaling { fill, fit, stretch };
inline constexpr RawValueTable<RasterScaling, 3> rasterScalingRawValues{{{
    {RasterScaling::fill, "fill"},
    {RasterScaling::fit, "fit"},
    {RasterScaling::stretch, "stretch"},
}}};

// Margins in millimetres.
struct RasterMargins {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;

    friend bool operator==(const RasterMargins&, const RasterMargins&) = default;
};

struct RasterRenderSettings {
    RasterPaperSize paperSize = RasterPaperSize::fourBySix;
    int dpi = 300;
    RasterOrientation orientation = RasterOrientation::automatic;
    RasterScaling scaling = RasterScaling::fill;
    RasterMargins marginsMM;
    std::string mediaType = "photographic-glossy";

    // Reads the render headers (names lower-cased) in the order paper size, resolution, orientation,
    // scaling, margins top, right, bottom, left, media type; a missing or blank header takes the
    // default. Throws PWGRasterRenderError for the first value that is refused.
    static RasterRenderSettings fromHeaders(const std::map<std::string, std::string>& headers);
    // The render headers (names lower-cased) that fromHeaders reads as these settings again.
    std::map<std::string, std::string> headers() const;

    friend bool operator==(const RasterRenderSettings&, const RasterRenderSettings&) = default;
};

} // namespace zephrin
