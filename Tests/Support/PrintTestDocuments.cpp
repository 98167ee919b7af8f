#include "Support/PrintTestDocuments.hpp"

#include <vips/vips8>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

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

void writeTestJPEG(const std::filesystem::path& path) {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("ZephrinTests") != 0) throw std::runtime_error("libvips did not start");
    });
    const vips::VImage image = vips::VImage::black(48, 32, vips::VImage::option()->set("bands", 3)) + 180;
    image.cast(VIPS_FORMAT_UCHAR).jpegsave(path.c_str());
}

} // namespace zephrin::testing
