// Renders one JPEG or PNG photo into a one-page PWG raster file: checks the request, reads the page
// from its headers, draws the image upright on a white sRGB page and has libcups write the file band
// by band, which the result then holds open with its name gone. The drawing and writing live in the
// raster render module (PWGRasterRenderModuleEntry), loaded on the first render and kept for the life
// of the process. Keeps no other state; one instance may serve several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderModuleEntry.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderRequest.hpp"

namespace zephrin {

class PWGRasterRenderPlugin {
public:
    // The largest image body accepted, in bytes.
    static constexpr std::int64_t maxRequestBytes = 67108864;
    // The largest page, in pixels (width times height).
    static constexpr std::int64_t maxRasterPixels = 40000000;

    // The file name of the render module, looked for beside the running program first.
    static constexpr char moduleFileName[] = "ZephrinPWGRasterRender.so";

    // The raster file of the request's image and its nine describing headers. pairingToken is the
    // token the router authenticated; the request's "x-zephrin-bridge-token" must equal it. Throws
    // PWGRasterRenderError for every refused or failed step (bitmapContextFailed when the render
    // module cannot be loaded), and UserTemporaryDirectoryError when the private temporary folder or
    // file cannot be made. Leaves no file behind: the result's file has no name.
    PWGRasterRenderResult render(const PWGRasterRenderRequest& request, std::string_view pairingToken) const;

    // Where the render module is looked for, in order: beside the running program, then where the
    // build put it.
    static std::vector<std::filesystem::path> moduleCandidates();

private:
    // The module's entry, loaded on first use; throws bitmapContextFailed when no candidate loads
    // (a later call tries again).
    const PWGRasterRenderModuleEntry& module() const;

    mutable std::once_flag moduleLoaded_;
    mutable const PWGRasterRenderModuleEntry* module_ = nullptr;
};

} // namespace zephrin
