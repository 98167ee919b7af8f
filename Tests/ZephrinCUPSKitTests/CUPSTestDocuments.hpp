// Small print documents made on the spot for the scheduler tests: a JPEG drawn with libvips and a PDF of one
// empty page written by hand. Safe from any thread after the first call.
#pragma once

#include <filesystem>

namespace zephrin::testing {

// Writes a 48x32 JPEG to the path; throws std::runtime_error when libvips cannot.
void writeTestJPEG(const std::filesystem::path& path);

// Writes a valid one-page PDF (with its cross-reference table) to the path.
void writeTestPDF(const std::filesystem::path& path);

} // namespace zephrin::testing
