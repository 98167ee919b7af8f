/*
 * Strips the app0 and app1 segments from a JPEG while keeping every other header segment and the
 * scan data in order. writeUnmarkedTestJPEG writes the test JPEG from writeTestJPEG, reads it back
 * and rewrites it through the filter.
 */
#include "Support/UnmarkedJPEG.hpp"

#include "Support/PrintTestDocuments.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zephrin::testing {

namespace {

constexpr unsigned char markerPrefix = 0xFF, startOfImage = 0xD8, startOfScan = 0xDA, app0 = 0xE0, app1 = 0xE1;

unsigned char byteAt(std::string_view bytes, std::size_t index) { return static_cast<unsigned char>(bytes.at(index)); }

} // namespace

std::string withoutJFIFAndExifSegments(std::string_view jpeg) {
    if (jpeg.size() < 4 || byteAt(jpeg, 0) != markerPrefix || byteAt(jpeg, 1) != startOfImage)
        throw std::runtime_error("not a JPEG: no start-of-image marker");
    // The output starts with the two start-of-image bytes.
    std::string kept(jpeg.substr(0, 2));
    std::size_t offset = 2;
    // Every segment before the first scan carries its length after its marker; the scan's data runs on
    // to the end and is kept whole.
    while (offset + 4 <= jpeg.size()) {
        if (byteAt(jpeg, offset) != markerPrefix) throw std::runtime_error("JPEG segment without a marker");
        const unsigned char marker = byteAt(jpeg, offset + 1);
        // From the scan on, the bytes are copied without parsing, whatever markers follow.
        if (marker == startOfScan) return kept + std::string(jpeg.substr(offset));
        // The length is a big-endian 16-bit number that counts its own two bytes but not the
        // marker. For example, length bytes 0x00 0x10 give 16, a segment of 18 bytes, so the
        // offset advances by 18.
        const std::size_t length = (std::size_t{byteAt(jpeg, offset + 2)} << 8) | byteAt(jpeg, offset + 3);
        if (length < 2 || offset + 2 + length > jpeg.size()) throw std::runtime_error("JPEG segment longer than the file");
        // Other segments, such as tables and frame headers, are copied whole.
        if (marker != app0 && marker != app1) kept.append(jpeg.substr(offset, 2 + length));
        offset += 2 + length;
    }
    throw std::runtime_error("JPEG without a scan");
}

void writeUnmarkedTestJPEG(const std::filesystem::path& path) {
    writeTestJPEG(path);
    std::string jpeg;
    {
        std::ifstream in(path, std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that cannot be opened leaves the stream failed without reaching end-of-file,
        // which throws here.
        if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
    }
    // The reading stream has closed with its block, so the same path is reopened and truncated for
    // the rewrite.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << withoutJFIFAndExifSegments(jpeg);
    // The flush reports a write error here, which the destructor's close would silently drop.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

} // namespace zephrin::testing
