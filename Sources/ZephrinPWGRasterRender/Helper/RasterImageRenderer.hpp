// Image decoding and drawing of the raster render with libvips: reads an image's header, then draws
// the image upright, in sRGB, scaled and clipped into the printable box of a white RGB page, which goes
// to the raster file band by band as libvips makes it. Stateless functions; safe from any thread
// (libvips is started once, on first use). Only in the render helper, the one program that maps libvips.
#pragma once

#include <cstdint>
#include <string_view>

#include "ZephrinPWGRasterRender/RasterPageLayout.hpp"
#include "ZephrinPWGRasterRender/RasterRenderSettings.hpp"

namespace zephrin {

// The largest image, counted in pixels as its header declares them, that is decoded at all.
inline constexpr std::int64_t maxDeclaredImagePixels = std::int64_t{16384} * 16384;
// The widest PNG row, in pixels. A PNG cannot shrink while it loads, so whole rows reach the scaler,
// which holds as many of them as it shrinks into one: a file of a few megabytes with rows of a million
// pixels would otherwise take gigabytes while staying under maxDeclaredImagePixels.
inline constexpr std::int64_t maxPNGRowPixels = 16384;

// Reads the image's header without decoding its pixels; returns its upright size. Throws
// PWGRasterRenderError invalidImageData for bytes that are not JPEG or PNG, and undecodableImage for
// an unreadable header, a declared size over maxDeclaredImagePixels, a PNG whose rows are wider than
// maxPNGRowPixels, or an interlaced (progressive) image over maxBufferedPixels, which its decoder
// would have to hold whole at full size instead of shrinking it while it loads.
RasterImageSize inspectRasterImage(std::string_view body, std::int64_t maxBufferedPixels);

// Draws the image upright and converted to sRGB into layout's printable box as scaling asks (fill
// covers the box and is cut to it, fit shows the whole image centred, stretch fills the box exactly),
// on a white page of layout's size, and writes the page at dpi with the media and output types to the
// empty file open as output (taken over and closed) through the PWG raster writer, one band of rows at
// a time: the page is never held whole. Throws PWGRasterRenderError undecodableImage when the pixels
// cannot be decoded, bitmapContextFailed when libvips cannot start, and cupsWriteFailed with the
// writer's text when the file cannot be written.
// Requires: inspectRasterImage accepted body and returned image.
void writeRasterPage(std::string_view body, const RasterImageSize& image, const RasterPageLayout& layout, RasterScaling scaling, int dpi,
                     const char* mediaType, const char* outputType, int output);

} // namespace zephrin
