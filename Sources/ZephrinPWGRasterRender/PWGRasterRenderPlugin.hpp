// Renders one JPEG or PNG photo into a one-page PWG raster file: checks the request, reads the page
// from its headers, draws the image upright on a white sRGB page and has libcups write the file,
// which is read back and deleted. Keeps no state; one instance may serve several threads at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderRequest.hpp"

namespace zephrin {

class PWGRasterRenderPlugin {
public:
    // The largest image body accepted, in bytes.
    static constexpr std::int64_t maxRequestBytes = 67108864;
    // The largest page, in pixels (width times height).
    static constexpr std::int64_t maxRasterPixels = 40000000;

    // The raster file of the request's image and its nine describing headers. pairingToken is the
    // token the router authenticated; the request's "x-zephrin-bridge-token" must equal it. Throws
    // PWGRasterRenderError for every refused or failed step, and UserTemporaryDirectoryError when the
    // private temporary folder or file cannot be made. Leaves no file behind.
    PWGRasterRenderResult render(const PWGRasterRenderRequest& request, std::string_view pairingToken) const;
};

} // namespace zephrin
