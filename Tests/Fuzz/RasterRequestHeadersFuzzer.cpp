// Feeds header lines ("name: value") to the raster render's header reader and, for settings it
// accepts, lays out a page for an image size taken from the input. Each may refuse only with
// PWGRasterRenderError.
#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"
#include "ZephrinPWGRasterRender/RasterPageLayout.hpp"
#include "ZephrinPWGRasterRender/RasterRenderSettings.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

using namespace zephrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> headers;
    std::int64_t imageWidth = 1, imageHeight = 1;
    for (std::size_t start = 0; start < input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            // A line without a name gives the image size, its bytes read as two numbers.
            for (const char c : line) (imageWidth < imageHeight ? imageWidth : imageHeight) += static_cast<unsigned char>(c);
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        headers[std::string(line.substr(0, colon))] = std::string(value);
    }
    std::optional<RasterRenderSettings> settings;
    try {
        settings = RasterRenderSettings::fromHeaders(headers);
    } catch (const PWGRasterRenderError&) {
        return 0;
    }
    try {
        rasterPageLayout(*settings, imageWidth, imageHeight, 100'000'000);
    } catch (const PWGRasterRenderError&) {
    }
    return 0;
}
