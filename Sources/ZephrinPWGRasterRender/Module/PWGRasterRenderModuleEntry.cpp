/*
 * Exposes the renderer's two functions and the table's version through one constant table,
 * returned by address so it stays valid for the whole process.
 */
#include "ZephrinPWGRasterRender/PWGRasterRenderModuleEntry.hpp"

#include "ZephrinPWGRasterRender/Module/RasterImageRenderer.hpp"

namespace {

constexpr zephrin::PWGRasterRenderModuleEntry entry{
    zephrin::PWGRasterRenderModuleEntry::currentVersion,
    zephrin::inspectRasterImage,
    zephrin::writeRasterPage,
};

} // namespace

// The one symbol the module exports.
extern "C" const zephrin::PWGRasterRenderModuleEntry* zephrinPWGRasterRenderModuleEntry() {
    return &entry;
}
