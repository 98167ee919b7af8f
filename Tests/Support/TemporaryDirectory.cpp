/*
 * Makes a uniquely named folder with mkdtemp, writes files into it, and removes the whole tree
 * when the object is destroyed; readFile reads back any file's bytes.
 */
#include "Support/TemporaryDirectory.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace zephrin::testing {
namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "zephrin-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    // Errors are swallowed so the destructor never throws; anything that cannot be removed is left
    // on disk.
    std::error_code ignored;
    // Restore write access first so folders a test made read-only can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator(); it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

fs::path TemporaryDirectory::write(const fs::path& relative, std::string_view contents) const {
    const fs::path full = path_ / relative;
    fs::create_directories(full.parent_path());
    // An existing file at that path is overwritten, not appended to.
    std::ofstream file(full, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A failed open also leaves the stream failed, so this one check covers both opening and
    // writing.
    if (!file) throw std::runtime_error("cannot write " + full.string());
    return full;
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    // Copies the bytes unchanged; an empty file gives an empty string.
    contents << file.rdbuf();
    return contents.str();
}

} // namespace zephrin::testing
