// A fresh folder under the system's temporary directory, removed with everything in it when the
// object goes away. Non-copyable; not safe to share across threads while files are being changed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zephrin::testing {

class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes contents to path()/relative, creating folders on the way; returns the full path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view contents) const;

private:
    std::filesystem::path path_;
};

// The whole contents of a file; throws std::runtime_error when it cannot be read.
std::string readFile(const std::filesystem::path& path);

} // namespace zephrin::testing
