/*
 * Writes a 48x32 JPEG with libvips and starts libvips once per process; if that start throws,
 * call_once leaves the flag unset and a later call tries again.
 */
#include "CUPSTestDocuments.hpp"

#include <vips/vips8>

#include <mutex>
#include <stdexcept>

namespace zephrin::testing {

void writeTestJPEG(const std::filesystem::path& path) {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("ZephrinCUPSKitTests") != 0) throw std::runtime_error("libvips did not start");
    });
    const vips::VImage image = vips::VImage::black(48, 32, vips::VImage::option()->set("bands", 3)) + 180;
    image.cast(VIPS_FORMAT_UCHAR).jpegsave(path.c_str());
}

} // namespace zephrin::testing
