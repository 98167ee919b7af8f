/*
 * Tests write PWG raster pages through ZephrinWritePWGRaster and the PWGRasterPageWriter class,
 * then read them back through libcups to check header fields, pixels and page count. patternPixels
 * gives varied pixels so that lost or shifted rows show, and readRaster returns none unless the
 * whole first page reads. The failure tests check the return value 0, the text copied into the
 * caller's buffer, and whether the output file is left or removed. The writer tests check that
 * banded writes give the same bytes as one call, that noise reaches largestPWGRasterFileBytes
 * exactly, and that an unfinished page is deleted.
 */
#include "ZephrinCUPSRaster/ZephrinWritePWGRaster.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/SkipUnlessCI.hpp"

#include <cups/raster.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {
namespace {

namespace fs = std::filesystem;

// The first page's header and pixel bytes, and whether another page header follows it.
struct RasterFile {
    cups_page_header2_t header{};
    std::vector<std::uint8_t> pixels;
    bool hasSecondPage = false;
};

// Reads the first page of a raster file back through libcups; none when it has no page.
std::optional<RasterFile> readRaster(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The raster stream reads through fd but does not own it, so fd is closed separately after the
    // stream.
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    RasterFile file;
    std::optional<RasterFile> result;
    if (raster != nullptr && cupsRasterReadHeader2(raster, &file.header) != 0) {
        // The buffer is sized from the header's own bytes per line and height, so wrong header
        // sizes show up in the pixel comparison.
        file.pixels.resize(static_cast<std::size_t>(file.header.cupsBytesPerLine) * file.header.cupsHeight);
        bool complete = true;
        // Reading stops at the first short row, and an incomplete page leaves result empty.
        for (unsigned row = 0; row < file.header.cupsHeight && complete; ++row)
            complete = cupsRasterReadPixels(raster, file.pixels.data() + static_cast<std::size_t>(row) * file.header.cupsBytesPerLine,
                                            file.header.cupsBytesPerLine) == file.header.cupsBytesPerLine;
        cups_page_header2_t next{};
        // A second header that reads means the file holds more than one page.
        file.hasSecondPage = cupsRasterReadHeader2(raster, &next) != 0;
        if (complete) result = std::move(file);
    }
    if (raster != nullptr) cupsRasterClose(raster);
    ::close(fd);
    return result;
}

// A page whose every pixel differs from its neighbours, so a lost or shifted row shows.
std::vector<std::uint8_t> patternPixels(int width, int height) {
    // Three bytes per pixel, one for each colour.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    // (i * 7 + i / 3) % 251 gives 0, 7, 14, 22 for i = 0 to 3 and always fits in a byte.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 251);
    return pixels;
}

int write(const fs::path& path, const std::vector<std::uint8_t>& pixels, int width, int height, int dpi,
          const char* mediaType = nullptr, const char* outputType = nullptr) {
    // Preset so that a success, which returns 1, can be checked to leave the error buffer
    // untouched.
    char error[512] = "untouched";
    const int status = ZephrinWritePWGRaster(path.c_str(), pixels.data(), width, height, dpi, mediaType, outputType, error, sizeof(error));
    if (status == 1) {
        EXPECT_STREQ(error, "untouched");
    }
    return status;
}

TEST(ZephrinWritePWGRasterTest, WritesOnePageWhoseHeaderAndRowsReadBack) {
    const testing::TemporaryDirectory folder;
    const fs::path path = folder.path() / "page.pwg";
    const auto pixels = patternPixels(1200, 1800);
    ASSERT_EQ(write(path, pixels, 1200, 1800, 300, "stationery", "Normal"), 1);

    // The new file is readable and writable by its owner only.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const auto file = readRaster(path);
    ASSERT_TRUE(file.has_value());
    const cups_page_header2_t& h = file->header;
    EXPECT_STREQ(h.MediaClass, "PwgRaster");
    EXPECT_STREQ(h.MediaType, "stationery");
    EXPECT_STREQ(h.OutputType, "Normal");
    EXPECT_EQ(h.HWResolution[0], 300u);
    EXPECT_EQ(h.HWResolution[1], 300u);
    // 1200 pixels at 300 dpi is 4 inches, 4 × 72 = 288 points; 1800 pixels give 6 inches, 432
    // points.
    EXPECT_EQ(h.PageSize[0], 288u);
    EXPECT_EQ(h.PageSize[1], 432u);
    EXPECT_EQ(h.ImagingBoundingBox[0], 0u);
    EXPECT_EQ(h.NumCopies, 1u);
    EXPECT_EQ(h.cupsWidth, 1200u);
    EXPECT_EQ(h.cupsHeight, 1800u);
    EXPECT_EQ(h.cupsBitsPerColor, 8u);
    EXPECT_EQ(h.cupsBitsPerPixel, 24u);
    // 1200 pixels × 3 bytes = 3600 bytes per row.
    EXPECT_EQ(h.cupsBytesPerLine, 3600u);
    EXPECT_EQ(h.cupsColorOrder, CUPS_ORDER_CHUNKED);
    EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_SRGB);
    EXPECT_EQ(h.cupsNumColors, 3u);
    EXPECT_EQ(h.cupsInteger[CUPS_RASTER_PWG_TotalPageCount], 1u);
    // The raster format defines 1 and -1 only: rows and pixels are in the page's own order.
    EXPECT_EQ(h.cupsInteger[CUPS_RASTER_PWG_CrossFeedTransform], 1u);
    EXPECT_EQ(h.cupsInteger[CUPS_RASTER_PWG_FeedTransform], 1u);
    // libcups derives the image box from the floating-point imaging box when it writes a PWG header.
    EXPECT_EQ(h.cupsInteger[CUPS_RASTER_PWG_ImageBoxRight], 1200u);
    EXPECT_EQ(h.cupsInteger[CUPS_RASTER_PWG_ImageBoxBottom], 1800u);
    EXPECT_STREQ(h.cupsRenderingIntent, "perceptual");
    EXPECT_STREQ(h.cupsPageSizeName, "custom");
    // The rows read back equal the input byte for byte, so none were reordered or altered.
    EXPECT_EQ(file->pixels, pixels);
    EXPECT_FALSE(file->hasSecondPage);
}

TEST(ZephrinWritePWGRasterTest, PageSizeInPointsRoundsHalvesAwayFromZero) {
    struct Case { int width, height, dpi; unsigned widthPoints, heightPoints; };
    // 2480 x 3508 at 300 dpi is 595.2 x 841.92 points; 5 pixels at 144 dpi are exactly 2.5 points.
    for (const Case c : {Case{2480, 3508, 300, 595, 842}, Case{5, 3, 144, 3, 2}, Case{1, 1, 720, 0, 0}}) {
        const testing::TemporaryDirectory folder;
        const fs::path path = folder.path() / "page.pwg";
        ASSERT_EQ(write(path, patternPixels(c.width, c.height), c.width, c.height, c.dpi), 1);
        const auto file = readRaster(path);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->header.PageSize[0], c.widthPoints) << c.width;
        EXPECT_EQ(file->header.PageSize[1], c.heightPoints) << c.height;
    }
}

TEST(ZephrinWritePWGRasterTest, MediaAndOutputTypesDefaultWhenMissingAndAreCutTo63Bytes) {
    struct Case { const char* mediaType; const char* outputType; std::string storedMedia; std::string storedOutput; };
    const std::string seventy(70, 'm');
    // Null selects the defaults, an empty string is stored as empty, and 70 bytes are cut to the
    // 63 that fit the header's 64-byte fields with their terminator.
    const std::vector<Case> cases{
        {nullptr, nullptr, "photographic-glossy", "Photo"},
        {"", "", "", ""},
        {seventy.c_str(), "Photo", seventy.substr(0, 63), "Photo"},
    };
    for (const Case& c : cases) {
        const testing::TemporaryDirectory folder;
        const fs::path path = folder.path() / "page.pwg";
        ASSERT_EQ(write(path, patternPixels(2, 2), 2, 2, 72, c.mediaType, c.outputType), 1);
        const auto file = readRaster(path);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->header.MediaType, c.storedMedia);
        EXPECT_EQ(file->header.OutputType, c.storedOutput);
    }
}

TEST(ZephrinWritePWGRasterTest, InvalidInputCreatesNoFile) {
    const testing::TemporaryDirectory folder;
    const fs::path path = folder.path() / "page.pwg";
    const auto pixels = patternPixels(2, 2);
    struct Case { const char* path; const std::uint8_t* pixels; int width, height, dpi; };
    // Zero or negative sizes, zero dpi, null pixels and a null path are each refused with the same
    // text and no file.
    for (const Case c : {Case{path.c_str(), pixels.data(), 0, 2, 300}, Case{path.c_str(), pixels.data(), 2, 0, 300},
                         Case{path.c_str(), pixels.data(), 2, 2, 0}, Case{path.c_str(), pixels.data(), -1, 2, 300},
                         Case{path.c_str(), nullptr, 2, 2, 300}, Case{nullptr, pixels.data(), 2, 2, 300}}) {
        char error[64] = "";
        EXPECT_EQ(ZephrinWritePWGRaster(c.path, c.pixels, c.width, c.height, c.dpi, nullptr, nullptr, error, sizeof(error)), 0);
        EXPECT_STREQ(error, "invalid PWG raster input");
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(ZephrinWritePWGRasterTest, FailureTextIsCutToTheBufferAndAlwaysTerminated) {
    const auto pixels = patternPixels(2, 2);
    char small[8];
    std::memset(small, 'x', sizeof(small));
    // The folder does not exist, so the open fails; the 8-byte buffer keeps 7 characters and a
    // terminator.
    EXPECT_EQ(ZephrinWritePWGRaster("/nonexistent-folder/page.pwg", pixels.data(), 2, 2, 300, nullptr, nullptr, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "failed ");
    char untouched = 'x';
    // With a size of 0 nothing is written into the buffer.
    EXPECT_EQ(ZephrinWritePWGRaster(nullptr, pixels.data(), 2, 2, 300, nullptr, nullptr, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');
    // A null buffer with a non-zero size must still just return 0.
    EXPECT_EQ(ZephrinWritePWGRaster(nullptr, pixels.data(), 2, 2, 300, nullptr, nullptr, nullptr, 64), 0);
}

TEST(ZephrinWritePWGRasterTest, ATooWideRowIsRefusedAndTheFileDeleted) {
    const testing::TemporaryDirectory folder;
    const fs::path path = folder.path() / "page.pwg";
    const std::uint8_t pixel[3] = {0, 0, 0};
    char error[64] = "";
    // The width is refused before any pixel is read, so one pixel of storage is enough.
    EXPECT_EQ(ZephrinWritePWGRaster(path.c_str(), pixel, 715827883, 1, 300, nullptr, nullptr, error, sizeof(error)), 0);
    // This width passes the positivity check but is refused with its own message, and no file
    // remains.
    EXPECT_STREQ(error, "PWG raster row is too wide");
    EXPECT_FALSE(fs::exists(path));
}

TEST(ZephrinWritePWGRasterTest, ARowThatCannotBeWrittenFailsAndDeletesTheFile) {
    const testing::TemporaryDirectory folder;
    const fs::path path = folder.path() / "page.pwg";
    // Pixels that do not compress, so the rows outgrow a file size limit of 8 KiB set in a child process.
    std::vector<std::uint8_t> pixels(256 * 256 * 3);
    std::uint32_t state = 12345;
    // Each step keeps the top byte of a 32-bit state, so neighbouring bytes rarely repeat.
    for (auto& byte : pixels) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    // The file size limit and the ignored signal apply only in the child, so the test process
    // keeps its limits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Without this, a write past the limit would end the child with SIGXFSZ instead of failing
        // with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        char error[512] = "";
        const int status = ZephrinWritePWGRaster(path.c_str(), pixels.data(), 256, 256, 300, nullptr, nullptr, error, sizeof(error));
        // The refused write is the failure's text: libcups has none of its own for it.
        ::_exit(status != 0 ? 1 : fs::exists(path) ? 2 : std::string(error) != std::strerror(EFBIG) ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal fails here rather than reporting an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ZephrinWritePWGRasterTest, AStreamThatCannotStartLeavesTheFileForTheCaller) {
    // /dev/full opens and fails every write, so libcups cannot even write its synchronisation word.
    if (!fs::exists("/dev/full")) ZEPHRIN_SKIP_UNLESS_CI("no /dev/full");
    const testing::TemporaryDirectory folder;
    const fs::path path = folder.path() / "page.pwg";
    // Opening the path follows the link, so every write goes to /dev/full.
    fs::create_symlink("/dev/full", path);
    const auto pixels = patternPixels(4, 4);
    char error[512] = "";
    EXPECT_EQ(ZephrinWritePWGRaster(path.c_str(), pixels.data(), 4, 4, 300, nullptr, nullptr, error, sizeof(error)), 0);
    EXPECT_STRNE(error, "");
    // symlink_status looks at the link itself, so this shows the path was left in place rather
    // than removed.
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
}

TEST(ZephrinWritePWGRasterTest, TruncatesAnExistingFile) {
    const testing::TemporaryDirectory folder;
    // A 1 MiB file already sits at the path before the write.
    const fs::path path = folder.write("page.pwg", std::string(1 << 20, 'z'));
    ASSERT_EQ(write(path, patternPixels(4, 4), 4, 4, 300), 1);
    const auto file = readRaster(path);
    ASSERT_TRUE(file.has_value());
    // A smaller file holding one page shows the old bytes were truncated, not overwritten in
    // place.
    EXPECT_LT(fs::file_size(path), 1u << 20);
    EXPECT_FALSE(file->hasSecondPage);
}

} // namespace
} // namespace zephrin

namespace zephrin {
namespace {

// The bytes of a file; empty when it cannot be read.
std::string fileBytes(const fs::path& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        // Reads 64 KiB chunks until fread returns 0 at the end or on an error.
        for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, count);
        std::fclose(file);
    }
    return bytes;
}

TEST(PWGRasterPageWriterTest, RowsWrittenInBandsGiveTheFileOfTheWholePage) {
    const testing::TemporaryDirectory folder;
    const int width = 301, height = 97;
    const auto pixels = patternPixels(width, height);
    ASSERT_EQ(write(folder.path() / "whole.pwg", pixels, width, height, 150), 1);
    // With 97 rows, bands of 16 give six full bands and one row, and bands of 50 give 50 and 47;
    // std::min trims the last band.
    for (const int band : {1, 16, 50, height}) {
        SCOPED_TRACE(band);
        const fs::path path = folder.path() / ("bands-" + std::to_string(band) + ".pwg");
        PWGRasterPageWriter writer(path.c_str(), width, height, 150, nullptr, nullptr);
        ASSERT_TRUE(writer.ready());
        for (int row = 0; row < height; row += band)
            ASSERT_TRUE(writer.writeRows(pixels.data() + static_cast<std::size_t>(row) * width * 3, std::min(band, height - row)));
        ASSERT_TRUE(writer.finish()) << writer.failure();
        // Equal bytes show the output does not depend on how rows are grouped into calls.
        EXPECT_EQ(fileBytes(path), fileBytes(folder.path() / "whole.pwg"));
    }
}

// Noise, in which no pixel repeats its neighbour, is the page that compresses worst: its file takes
// exactly the most a page of its size can take, for row widths on either side of a 128-pixel run.
TEST(PWGRasterPageWriterTest, NoPageTakesMoreThanTheLargestFileOfItsSizeAndNoiseTakesAllOfIt) {
    const testing::TemporaryDirectory folder;
    const fs::path path = folder.path() / "page.pwg";
    std::uint32_t state = 12345;
    // Widths 127, 128 and 129 sit on either side of the 128-pixel run the comment above names.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {127, 5}, {128, 5}, {129, 5}, {300, 7}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::vector<std::uint8_t> noise(static_cast<std::size_t>(width) * height * 3);
        // The state carries over between sizes, so each size gets fresh noise.
        for (auto& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        const std::vector<std::uint8_t> white(noise.size(), 255);
        const std::uint64_t largest = largestPWGRasterFileBytes(width, height);
        ASSERT_EQ(write(path, noise, width, height, 300), 1);
        EXPECT_EQ(fs::file_size(path), largest);
        // White compresses best and the pattern lies in between; neither may exceed the largest
        // size.
        for (const auto& pixels : {white, patternPixels(width, height)}) {
            ASSERT_EQ(write(path, pixels, width, height, 300), 1);
            EXPECT_LE(fs::file_size(path), largest);
        }
    }
}

TEST(PWGRasterPageWriterTest, APageWithMissingOrExtraRowsOrNeverFinishedIsDeleted) {
    const testing::TemporaryDirectory folder;
    const auto pixels = patternPixels(8, 4);
    const fs::path path = folder.path() / "page.pwg";
    {
        // Three of four rows, then finish fails with the missing-rows text and the file is
        // removed.
        PWGRasterPageWriter writer(path.c_str(), 8, 4, 72, nullptr, nullptr);
        ASSERT_TRUE(writer.writeRows(pixels.data(), 3));
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(writer.failure(), "the page is missing rows");
        EXPECT_FALSE(fs::exists(path));
    }
    {
        PWGRasterPageWriter writer(path.c_str(), 8, 4, 72, nullptr, nullptr);
        ASSERT_TRUE(writer.writeRows(pixels.data(), 3));
        // 3 + 2 rows exceed the page's 4, so the call is refused and the file deleted at once;
        // finish cannot recover it.
        EXPECT_FALSE(writer.writeRows(pixels.data(), 2));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(writer.finish());
    }
    {
        PWGRasterPageWriter writer(path.c_str(), 8, 4, 72, nullptr, nullptr);
        // All four rows are written but finish is never called; the file exists until the writer
        // is destroyed at the end of the block.
        ASSERT_TRUE(writer.writeRows(pixels.data(), 4));
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path)) << "a page dropped before finish() is deleted";
}

} // namespace
} // namespace zephrin
