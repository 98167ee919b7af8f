#include "ZephrinCUPSRaster/ZephrinWritePWGRaster.hpp"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace zephrin {
namespace {

constexpr char invalidInputText[] = "invalid PWG raster input";
constexpr char createFailedText[] = "failed to create PWG raster file";
constexpr char rowTooWideText[] = "PWG raster row is too wide";
// The first width whose row (3 bytes a pixel) no longer fits a signed 32-bit count.
constexpr std::int32_t firstTooWideWidth = 715827883;

// Copies text (none counts as empty) into the caller's buffer, cut to fit and NUL-terminated; does
// nothing without a buffer.
void reportFailure(const char* text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return;
    if (text == nullptr) text = "";
    const std::size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// Copies text into a 64-byte header field, cut to its first 63 bytes.
void setHeaderText(char (&field)[64], const char* text) {
    const std::size_t length = std::min(std::strlen(text), sizeof(field) - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// A PWG raster file opens with the synchronisation word "RaS2"; each page with its header.
constexpr std::uint64_t synchronisationWordBytes = 4;
constexpr std::uint64_t pageHeaderBytes = 1796;
// A run of pixels that repeat none of their neighbours takes one count byte for up to 128 pixels.
constexpr std::uint64_t pixelsPerRun = 128;

// libcups's text of its last failure; the system's text of errno when libcups has none, as after a
// write that the file refused (a full disk, a file-size limit).
std::string lastFailureText() {
    const int error = errno;
    const char* text = cupsRasterErrorString();
    if (text != nullptr && *text != '\0') return text;
    return error != 0 ? std::strerror(error) : "";
}

// A length in pixels as whole points at dpi, halves rounded away from zero.
unsigned points(std::int32_t pixels, std::int32_t dpi) {
    return static_cast<unsigned>(std::lround(static_cast<double>(pixels) * 72.0 / dpi));
}

// The version-2 page header of one chunky 8-bit sRGB page, zero where nothing else is said.
cups_page_header2_t pageHeader(std::int32_t width, std::int32_t height, std::int32_t dpi, const char* mediaType,
                               const char* outputType) {
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof(header));
    const unsigned widthPoints = points(width, dpi);
    const unsigned heightPoints = points(height, dpi);
    setHeaderText(header.MediaClass, "PwgRaster");
    setHeaderText(header.MediaType, mediaType != nullptr ? mediaType : "photographic-glossy");
    setHeaderText(header.OutputType, outputType != nullptr ? outputType : "Photo");
    header.HWResolution[0] = header.HWResolution[1] = static_cast<unsigned>(dpi);
    header.ImagingBoundingBox[2] = widthPoints;
    header.ImagingBoundingBox[3] = heightPoints;
    header.NumCopies = 1;
    header.PageSize[0] = widthPoints;
    header.PageSize[1] = heightPoints;
    header.cupsWidth = static_cast<unsigned>(width);
    header.cupsHeight = static_cast<unsigned>(height);
    header.cupsBitsPerColor = 8;
    header.cupsBitsPerPixel = 24;
    header.cupsBytesPerLine = static_cast<unsigned>(width) * 3;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_SRGB;
    header.cupsNumColors = 3;
    header.cupsBorderlessScalingFactor = 1.0f;
    header.cupsPageSize[0] = static_cast<float>(widthPoints);
    header.cupsPageSize[1] = static_cast<float>(heightPoints);
    header.cupsImagingBBox[2] = static_cast<float>(widthPoints);
    header.cupsImagingBBox[3] = static_cast<float>(heightPoints);
    header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = 1;
    // Rows and pixels run in the page's own order; 0 is not a value the format defines.
    header.cupsInteger[CUPS_RASTER_PWG_CrossFeedTransform] = 1;
    header.cupsInteger[CUPS_RASTER_PWG_FeedTransform] = 1;
    header.cupsInteger[CUPS_RASTER_PWG_ImageBoxLeft] = 0;
    header.cupsInteger[CUPS_RASTER_PWG_ImageBoxTop] = 0;
    header.cupsInteger[CUPS_RASTER_PWG_ImageBoxRight] = static_cast<unsigned>(width);
    header.cupsInteger[CUPS_RASTER_PWG_ImageBoxBottom] = static_cast<unsigned>(height);
    header.cupsInteger[CUPS_RASTER_PWG_PrintQuality] = 5;
    setHeaderText(header.cupsRenderingIntent, "perceptual");
    setHeaderText(header.cupsPageSizeName, "custom");
    return header;
}

} // namespace

PWGRasterPageWriter::PWGRasterPageWriter(const char* path, std::int32_t width, std::int32_t height, std::int32_t dpi,
                                         const char* mediaType, const char* outputType) {
    if (path == nullptr || width < 1 || height < 1 || dpi < 1) {
        failure_ = invalidInputText;
        return;
    }
    path_ = path;
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        failure_ = createFailedText;
        return;
    }
    start(width, height, dpi, mediaType, outputType);
}

PWGRasterPageWriter::PWGRasterPageWriter(int descriptor, std::int32_t width, std::int32_t height, std::int32_t dpi,
                                         const char* mediaType, const char* outputType)
    : fd_(descriptor) {
    if (descriptor < 0 || width < 1 || height < 1 || dpi < 1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        failure_ = invalidInputText;
        return;
    }
    start(width, height, dpi, mediaType, outputType);
}

void PWGRasterPageWriter::start(std::int32_t width, std::int32_t height, std::int32_t dpi, const char* mediaType,
                                const char* outputType) {
    height_ = height;
    raster_ = cupsRasterOpen(fd_, CUPS_RASTER_WRITE_PWG);
    if (raster_ == nullptr) {
        failure_ = lastFailureText();
        ::close(fd_);
        fd_ = -1;
        return;
    }
    if (width >= firstTooWideWidth) {
        abandon(rowTooWideText);
        return;
    }
    cups_page_header2_t header = pageHeader(width, height, dpi, mediaType, outputType);
    if (cupsRasterWriteHeader2(raster_, &header) == 0) {
        abandon(lastFailureText().c_str());
        return;
    }
    rowBytes_ = header.cupsBytesPerLine;
}

PWGRasterPageWriter::~PWGRasterPageWriter() {
    if (raster_ != nullptr) abandon("the page was not finished");
}

bool PWGRasterPageWriter::abandon(const char* text) {
    failure_ = text != nullptr ? text : "";
    if (raster_ != nullptr) cupsRasterClose(raster_);
    raster_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
    return false;
}

bool PWGRasterPageWriter::writeRows(const std::uint8_t* rows, std::int32_t rowCount) {
    if (raster_ == nullptr) return false;
    if (rows == nullptr || rowCount < 0 || rowCount > height_ - rowsWritten_) return abandon(invalidInputText);
    for (std::int32_t row = 0; row < rowCount; ++row) {
        // libcups copies the row into its own buffer before compressing it; it never writes into ours.
        auto* rowPixels = const_cast<std::uint8_t*>(rows + static_cast<std::size_t>(row) * rowBytes_);
        if (cupsRasterWritePixels(raster_, rowPixels, rowBytes_) < rowBytes_) return abandon(lastFailureText().c_str());
    }
    rowsWritten_ += rowCount;
    return true;
}

bool PWGRasterPageWriter::finish() {
    if (raster_ == nullptr) return false;
    if (rowsWritten_ != height_) return abandon("the page is missing rows");
    cupsRasterClose(raster_);
    raster_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    return true;
}

std::uint64_t largestPWGRasterFileBytes(std::int32_t width, std::int32_t height) {
    const auto pixels = static_cast<std::uint64_t>(width);
    const std::uint64_t rowBytes = 1 + (pixels + pixelsPerRun - 1) / pixelsPerRun + pixels * 3;
    return synchronisationWordBytes + pageHeaderBytes + static_cast<std::uint64_t>(height) * rowBytes;
}

int ZephrinWritePWGRaster(const char* path, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t dpi, const char* mediaType, const char* outputType, char* errorBuffer,
                          std::size_t errorBufferSize) {
    if (pixels == nullptr) {
        reportFailure(invalidInputText, errorBuffer, errorBufferSize);
        return 0;
    }
    PWGRasterPageWriter writer(path, width, height, dpi, mediaType, outputType);
    if (writer.ready() && writer.writeRows(pixels, height) && writer.finish()) return 1;
    reportFailure(writer.failure().c_str(), errorBuffer, errorBufferSize);
    return 0;
}

} // namespace zephrin
