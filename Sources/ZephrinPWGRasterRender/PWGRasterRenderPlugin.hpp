// Renders one JPEG or PNG photo into a one-page PWG raster file: checks the request and reads the
// page from its headers here, then has the render helper (RasterRenderHelperProtocol), a program of
// its own started for this one render, draw the image upright on a white sRGB page and have libcups
// write the file band by band into a file made here, which the result then holds open with its name
// gone. The service thus never maps libvips, and an image that crashes or stalls its decoder costs one
// render. Keeps no state but its settings; one instance may serve several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderRequest.hpp"

namespace zephrin {

class PWGRasterRenderPlugin {
public:
    // The largest image body accepted, in bytes.
    static constexpr std::int64_t maxRequestBytes = 67108864;
    // The largest page, in pixels (width times height).
    static constexpr std::int64_t maxRasterPixels = 40000000;
    // How long a render may take before its helper is killed.
    static constexpr std::chrono::milliseconds defaultRenderDeadline = std::chrono::seconds(60);

    // Requires: renderDeadline is positive.
    explicit PWGRasterRenderPlugin(std::chrono::milliseconds renderDeadline = defaultRenderDeadline);

    // The raster file of the request's image and its nine describing headers. pairingToken is the
    // token the router authenticated; the request's "x-zephrin-bridge-token" must equal it. Throws
    // PWGRasterRenderError for every refused or failed step: the helper's own errors as it met them,
    // bitmapContextFailed when the helper cannot be started, and cupsWriteFailed, with the cause as its
    // text, when it outlives the deadline (it is killed), crashes or ends without an answer. Throws
    // UserTemporaryDirectoryError when the private temporary folder or file cannot be made. Blocks the
    // calling thread for the render; leaves no file and no process behind: the result's file has no name.
    PWGRasterRenderResult render(const PWGRasterRenderRequest& request, std::string_view pairingToken) const;

    // Where the helper is looked for, in order: beside the running program, then where the build put it.
    static std::vector<std::filesystem::path> helperCandidates();

private:
    std::chrono::milliseconds renderDeadline_;
    std::vector<std::filesystem::path> helperCandidates_;
};

} // namespace zephrin
