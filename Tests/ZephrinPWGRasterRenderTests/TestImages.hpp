// Images made in code for the raster render tests, and the reading back of a rendered PWG raster
// file. Test helpers; call from one thread at a time.
#pragma once

#include <cups/raster.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <vips/vips8>

namespace zephrin::testing {

using RGB = std::array<int, 3>;

// A width x height sRGB image of one colour.
vips::VImage solidImage(int width, int height, RGB colour);

// image with the pixels of the rectangle (x, y, width, height) set to colour.
vips::VImage withRectangle(const vips::VImage& image, int x, int y, int width, int height, RGB colour);

// The image encoded by the saver for suffix (".jpg", ".png", ...) with saver options such as
// {"interlace", true}; the metadata of the image (orientation, ICC profile) is written along.
std::string encodedImage(const vips::VImage& image, const char* suffix, vips::VOption* options = nullptr);

// The JPEG or PNG bytes with the size in their header (SOF or IHDR) replaced, the pixel data left as
// it is: a small file that declares a large image.
std::string withDeclaredSize(std::string bytes, std::uint32_t width, std::uint32_t height);

// A decoded PWG raster file: its first page header and its pixels.
struct DecodedRaster {
    cups_page_header2_t header{};
    std::vector<std::uint8_t> pixels;
    bool hasSecondPage = false;

    RGB pixel(unsigned x, unsigned y) const;
};

// Reads PWG raster bytes back through libcups; fails the current test and returns an empty page
// when they cannot be read.
DecodedRaster decodeRaster(const std::string& data);

} // namespace zephrin::testing
