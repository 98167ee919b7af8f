// How the service and its render helper talk. The helper is a program beside the service that
// renders one request and ends: it gets the request body and the empty raster file as open
// descriptors, the render settings as arguments, and answers on its standard output with the upright
// size of the image it laid out, or with the render error it met. Pure functions over plain values;
// safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"
#include "ZephrinPWGRasterRender/RasterPageLayout.hpp"
#include "ZephrinPWGRasterRender/RasterRenderSettings.hpp"

namespace zephrin {

// The helper program's file name, beside the service.
inline constexpr char rasterRenderHelperFileName[] = "ZephrinPWGRasterRenderHelper";
// The helper's descriptors: a file that holds the body from its start (read-only), and the empty
// raster file it writes.
inline constexpr int rasterRenderHelperBodyDescriptor = 3;
inline constexpr int rasterRenderHelperOutputDescriptor = 4;

// What the helper is asked to do.
struct RasterRenderHelperJob {
    std::size_t bodySize = 0;
    RasterRenderSettings settings;
};

// The helper's arguments (without its name) for job: the body size, then each render header's name
// and value.
std::vector<std::string> rasterRenderHelperArguments(const RasterRenderHelperJob& job);
// The job that arguments made by rasterRenderHelperArguments describe; none for any other arguments.
std::optional<RasterRenderHelperJob> rasterRenderHelperJob(const std::vector<std::string>& arguments);

// The helper's answer for a written page of an image of that size, or for a render that failed.
std::string rasterRenderHelperReply(const RasterImageSize& image);
std::string rasterRenderHelperReply(const PWGRasterRenderError& error);
// The image size that a reply tells; throws the PWGRasterRenderError it tells, the same as the
// helper's. None when the reply is neither (a helper that ended before it answered).
std::optional<RasterImageSize> imageSizeFromRasterRenderHelperReply(std::string_view reply);

} // namespace zephrin
