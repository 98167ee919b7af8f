#include "Support/PrintTestDocuments.hpp"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// libjpeg's header needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace zephrin::testing {

void writeTestPDF(const std::filesystem::path& path) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 432] >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << pdf;
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::string uniqueTaggedJobName(const std::string& title) {
    static std::atomic<unsigned long long> counter{0};
    char tag[40];
    std::snprintf(tag, sizeof tag, " [ZR-%012llu]", ++counter);
    return title + tag;
}

namespace {

// libjpeg reports a failure by calling error_exit, which must not return: it jumps back to the
// encoder, where no C++ object lives between the jump and its target.
struct JPEGErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf target;
};

[[noreturn]] void jumpOnJPEGError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JPEGErrorJump*>(info->err)->target, 1);
}

// Encodes width x height RGB pixels, rows from the top, as a baseline JPEG of the quality into a
// buffer libjpeg allocates (the caller frees it); false when libjpeg fails.
bool encodeRGBJPEG(const std::vector<unsigned char>& pixels, int width, int height, int quality, unsigned char** encoded,
                   unsigned long* length) {
    jpeg_compress_struct info;
    JPEGErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOnJPEGError;
    if (setjmp(error.target) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, encoded, length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row[] = {const_cast<unsigned char*>(pixels.data()) + std::size_t{info.next_scanline} * std::size_t(width) * 3};
        jpeg_write_scanlines(&info, row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

std::string encodedTestJPEG(const std::vector<unsigned char>& pixels, int width, int height, int quality) {
    // Made with libjpeg, not libvips: libvips 8.14's idle worker threads can hang a process that
    // uses it again about 15 seconds later, and the test processes live long.
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height) * 3)
        throw std::invalid_argument("the pixels are not width x height RGB pixels");
    unsigned char* encoded = nullptr;
    unsigned long length = 0;
    const bool encodedWell = encodeRGBJPEG(pixels, width, height, quality, &encoded, &length);
    const std::string jpeg = encodedWell ? std::string(reinterpret_cast<const char*>(encoded), length) : std::string();
    std::free(encoded);
    if (!encodedWell) throw std::runtime_error("libjpeg could not encode the test photo");
    return jpeg;
}

void writeTestJPEG(const std::filesystem::path& path) {
    const std::string jpeg = encodedTestJPEG(std::vector<unsigned char>(48 * 32 * 3, 180), 48, 32);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << jpeg;
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

} // namespace zephrin::testing
