// Writes one page of 8-bit sRGB pixels as a PWG raster file through libcups's raster API. A flat
// function (numbers, byte pointers and NUL-terminated texts) that keeps no state; safe to call from
// several threads at once on different files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zephrin {

// Writes pixels (height rows of width * 3 bytes, red, green, blue, top row first, rows back to back)
// at dpi in both directions to path, created or truncated with mode 0600. mediaType and outputType are
// stored cut to 63 bytes; a null one stands for "photographic-glossy" and "Photo", an empty one stays
// empty. Returns 1 when the file is complete and 0 on failure, copying the failure text into
// errorBuffer (when given and errorBufferSize is not 0), cut to fit and NUL-terminated. After a
// failure in the header or a row the file is deleted; when libcups cannot open its stream the empty
// file stays for the caller to delete.
// Requires: pixels holds width * height * 3 bytes.
int ZephrinWritePWGRaster(const char* path, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t dpi, const char* mediaType, const char* outputType, char* errorBuffer,
                          std::size_t errorBufferSize);

} // namespace zephrin
