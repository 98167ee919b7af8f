// A photo CUPS's image filter refuses: a valid baseline JPEG without a JFIF (APP0) or Exif (APP1)
// segment, which viewers open but the filter cannot. Safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zephrin::testing {

// The JPEG with its APP0 and APP1 segments taken out, every other byte as it was. Throws
// std::runtime_error when the bytes are not a JPEG whose segments lead to its first scan.
std::string withoutJFIFAndExifSegments(std::string_view jpeg);

// Writes writeTestJPEG's photo without its JFIF and Exif segments to the path; throws
// std::runtime_error when it cannot be made or written.
void writeUnmarkedTestJPEG(const std::filesystem::path& path);

} // namespace zephrin::testing
