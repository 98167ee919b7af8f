// Print documents written on the spot for tests that print through the private CUPS scheduler, and job
// names for them. Safe from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace zephrin::testing {

// Writes a valid one-page PDF (with its cross-reference table) to the path; throws std::runtime_error
// when it cannot be written.
void writeTestPDF(const std::filesystem::path& path);

// Writes a 48x32 light grey JPEG to the path; throws std::runtime_error when it cannot.
void writeTestJPEG(const std::filesystem::path& path);

// The title followed by " [ZR-" and twelve digits unused before in this process and "]": a tagged job
// name that no earlier test (nor an earlier round of --gtest_repeat) has given a job.
std::string uniqueTaggedJobName(const std::string& title);

} // namespace zephrin::testing
