// A small JPEG made on the spot with libvips for the scheduler tests (the PDF writer is in Tests/Support).
// Safe from any thread.
#pragma once

#include <filesystem>

namespace zephrin::testing {

// Writes a 48x32 JPEG to the path; throws std::runtime_error when libvips cannot.
void writeTestJPEG(const std::filesystem::path& path);

} // namespace zephrin::testing
