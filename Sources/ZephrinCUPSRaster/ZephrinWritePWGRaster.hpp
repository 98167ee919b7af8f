// Writes one page of 8-bit sRGB pixels as a PWG raster file through libcups's raster API: the flat
// function ZephrinWritePWGRaster takes the whole page (numbers, byte pointers and NUL-terminated
// texts) and keeps no state; PWGRasterPageWriter takes the page's rows as they are made, so the page
// is never held whole. Both are safe to use from several threads at once on different files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <cups/raster.h>

namespace zephrin {

// One page written row band by row band, top to bottom. Not copyable; one thread at a time. Failures
// are told by the return values, with failure() giving the text (libcups's, or the system's when a
// write was refused). A page written by path that failed in its header or a row, or that is dropped
// before finish(), is deleted; when libcups cannot open its stream the empty file stays for the caller
// to delete (as ZephrinWritePWGRaster does). A page written to a descriptor leaves a failed file to its
// owner.
class PWGRasterPageWriter {
public:
    // Creates or truncates path (mode 0600) and writes the page header with the arguments of
    // ZephrinWritePWGRaster; ready() tells whether that worked.
    PWGRasterPageWriter(const char* path, std::int32_t width, std::int32_t height, std::int32_t dpi, const char* mediaType,
                        const char* outputType);
    // Writes the page to the open, empty file descriptor, which it takes over and closes.
    PWGRasterPageWriter(int descriptor, std::int32_t width, std::int32_t height, std::int32_t dpi, const char* mediaType,
                        const char* outputType);
    ~PWGRasterPageWriter();
    PWGRasterPageWriter(const PWGRasterPageWriter&) = delete;
    PWGRasterPageWriter& operator=(const PWGRasterPageWriter&) = delete;

    bool ready() const { return raster_ != nullptr; }
    // Appends rowCount rows of width * 3 bytes each, back to back; false (and the file deleted) when
    // they cannot be written or would run past the page's height.
    bool writeRows(const std::uint8_t* rows, std::int32_t rowCount);
    // Closes a page whose every row was written; false (and the file deleted) otherwise.
    bool finish();
    const std::string& failure() const { return failure_; }

private:
    // Opens the raster stream on fd_ and writes the header.
    void start(std::int32_t width, std::int32_t height, std::int32_t dpi, const char* mediaType, const char* outputType);
    bool abandon(const char* text);

    std::string path_;  // empty for a page written to a descriptor
    std::int32_t height_ = 0;
    std::int32_t rowsWritten_ = 0;
    unsigned rowBytes_ = 0;
    int fd_ = -1;
    cups_raster_t* raster_ = nullptr;
    std::string failure_;
};

// The most bytes the file of one page of width x height pixels written here can take, which a page in
// which no pixel repeats its neighbour takes exactly: the synchronisation word and the page header,
// then for each row its repeat count, one count byte for every 128 pixels and the row's own bytes.
// Requires: width and height are positive.
std::uint64_t largestPWGRasterFileBytes(std::int32_t width, std::int32_t height);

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
