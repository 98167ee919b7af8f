/*
 * Builds sRGB test images with libvips, encodes them, rewrites the size a PNG or JPEG header
 * declares, and reads a PWG raster back through libcups. solidImage starts libvips once before it
 * makes any image, and withRectangle goes through it. withDeclaredSize patches the header bytes in
 * place and then checks that libvips reads the new size back. decodeRaster feeds the raster from
 * memory through readMemory and keeps only the first page, noting whether a second page follows.
 */
#include "TestImages.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace zephrin::testing {
namespace {

void startVips() {
    // The static local runs VIPS_INIT on the first call only; later calls just assert the stored
    // result.
    static const bool started = VIPS_INIT("ZephrinPWGRasterRenderTests") == 0;
    ASSERT_TRUE(started);
}

struct MemoryReader {
    const std::string& data;
    std::size_t offset = 0;
};

ssize_t readMemory(void* context, unsigned char* buffer, size_t length) {
    auto* reader = static_cast<MemoryReader*>(context);
    // Clamps to the bytes that remain, so the function returns 0 once all data has been consumed.
    const std::size_t count = std::min(length, reader->data.size() - reader->offset);
    std::memcpy(buffer, reader->data.data() + reader->offset, count);
    reader->offset += count;
    return static_cast<ssize_t>(count);
}

void putBigEndian(std::string& bytes, std::size_t offset, std::uint32_t value, int width) {
    // Writes the most significant byte first. For example, 0x0102 with width 2 gives 0x01 then
    // 0x02. at() throws if the bytes run past the string.
    for (int i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<char>(value >> (8 * (width - 1 - i)));
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        // Reflected CRC-32 with polynomial 0xEDB88320. 0u - (crc & 1) is all ones when the low bit
        // is set and zero otherwise, so the polynomial is XORed in without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Fails the current test unless libvips reads the header of bytes as width x height.
void expectDeclaredSize(const std::string& bytes, std::uint32_t width, std::uint32_t height) {
    try {
        const auto header = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
        EXPECT_EQ(header.width(), int(width));
        EXPECT_EQ(header.height(), int(height));
    } catch (const vips::VError& error) {
        ADD_FAILURE() << "patched header unreadable: " << error.what();
    }
}

std::string patchedSize(std::string bytes, std::uint32_t width, std::uint32_t height) {
    if (bytes.starts_with("\x89PNG")) {
        // The IHDR chunk follows the 8-byte signature: length, type, width, height, ..., CRC over type and data.
        putBigEndian(bytes, 16, width, 4);
        putBigEndian(bytes, 20, height, 4);
        // The IHDR type starts at 12 (8 signature bytes plus 4 length bytes). Type and data take 4
        // + 13 = 17 bytes, so the CRC sits at 29.
        putBigEndian(bytes, 29, crc32(std::string_view(bytes).substr(12, 17)), 4);
        return bytes;
    }
    // A start-of-frame marker (baseline or progressive): FF C0 or FF C2, length, precision, height, width.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == '\xFF' && (bytes[i + 1] == '\xC0' || bytes[i + 1] == '\xC2')) {
            putBigEndian(bytes, i + 5, height, 2);
            putBigEndian(bytes, i + 7, width, 2);
            return bytes;
        }
    }
    // The bytes come back unchanged, so the size check that follows fails as well.
    ADD_FAILURE() << "no image header to patch";
    return bytes;
}

} // namespace

std::string withDeclaredSize(std::string bytes, std::uint32_t width, std::uint32_t height) {
    std::string patched = patchedSize(std::move(bytes), width, height);
    expectDeclaredSize(patched, width, height);
    return patched;
}

vips::VImage solidImage(int width, int height, RGB colour) {
    startVips();
    // Adding the three-element vector sets each band of the three-band black image to its colour
    // value before the cast to 8-bit.
    return (vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) +
            std::vector<double>{double(colour[0]), double(colour[1]), double(colour[2])})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

vips::VImage withRectangle(const vips::VImage& image, int x, int y, int width, int height, RGB colour) {
    return image.insert(solidImage(width, height, colour), x, y);
}

std::string encodedImage(const vips::VImage& image, const char* suffix, vips::VOption* options) {
    void* buffer = nullptr;
    std::size_t length = 0;
    image.write_to_buffer(suffix, &buffer, &length, options);
    std::string bytes(static_cast<const char*>(buffer), length);
    // The saver's buffer is copied into the string, then released with g_free.
    g_free(buffer);
    return bytes;
}

RGB DecodedRaster::pixel(unsigned x, unsigned y) const {
    // Rows are cupsBytesPerLine bytes apart and each pixel takes 3 bytes. For example, x=2, y=1
    // with 300 bytes per line gives offset 306.
    const std::size_t offset = static_cast<std::size_t>(y) * header.cupsBytesPerLine + x * 3;
    return {pixels.at(offset), pixels.at(offset + 1), pixels.at(offset + 2)};
}

DecodedRaster decodeRaster(const std::string& data) {
    MemoryReader reader{data};
    DecodedRaster decoded;
    cups_raster_t* raster = cupsRasterOpenIO(readMemory, &reader, CUPS_RASTER_READ);
    EXPECT_NE(raster, nullptr);
    if (raster == nullptr) return decoded;
    if (cupsRasterReadHeader2(raster, &decoded.header) == 0) {
        ADD_FAILURE() << "no page header";
    } else {
        decoded.pixels.resize(static_cast<std::size_t>(decoded.header.cupsBytesPerLine) * decoded.header.cupsHeight);
        for (unsigned row = 0; row < decoded.header.cupsHeight; ++row) {
            unsigned char* target = decoded.pixels.data() + static_cast<std::size_t>(row) * decoded.header.cupsBytesPerLine;
            if (cupsRasterReadPixels(raster, target, decoded.header.cupsBytesPerLine) != decoded.header.cupsBytesPerLine) {
                ADD_FAILURE() << "short row " << row;
                // Stops at the first short row; the rows after it stay zero.
                break;
            }
        }
        cups_page_header2_t next{};
        // The second header is read only to learn whether another page exists.
        decoded.hasSecondPage = cupsRasterReadHeader2(raster, &next) != 0;
    }
    cupsRasterClose(raster);
    return decoded;
}

} // namespace zephrin::testing
