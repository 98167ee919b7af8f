// Print documents written on the spot for tests that print through the private CUPS scheduler, and job
// names for them. Safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zephrin::testing {

// Writes a valid one-page PDF (with its cross-reference table) to the path; throws std::runtime_error
// when it cannot be written.
void writeTestPDF(const std::filesystem::path& path);

// The width x height RGB pixels (rows from the top) as a baseline JPEG of the quality, with libjpeg's
// JFIF segment; throws std::invalid_argument when pixels does not hold them, std::runtime_error when
// libjpeg fails.
std::string encodedTestJPEG(const std::vector<unsigned char>& pixels, int width, int height, int quality = 75);

// Writes a 48x32 light grey JPEG to the path; throws std::runtime_error when it cannot.
void writeTestJPEG(const std::filesystem::path& path);

// The title followed by " [ZR-" and twelve digits unused before in this process and "]": a tagged job
// name that no earlier test (nor an earlier round of --gtest_repeat) has given a job.
std::string uniqueTaggedJobName(const std::string& title);

} // namespace zephrin::testing
