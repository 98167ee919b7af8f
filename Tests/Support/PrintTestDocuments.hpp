// Print documents written on the spot for tests that print through the private CUPS scheduler. Stateless;
// safe from any thread.
#pragma once

#include <filesystem>

namespace zephrin::testing {

// Writes a valid one-page PDF (with its cross-reference table) to the path; throws std::runtime_error
// when it cannot be written.
void writeTestPDF(const std::filesystem::path& path);

} // namespace zephrin::testing
