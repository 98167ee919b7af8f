/*
 * Sets a file aside by renaming it to its name plus the ".unreadable" suffix, treating a file that
 * is already missing as done.
 */
#include "ZephrinDodIzozud/Infrastructure/Support/UnreadableFile.hpp"

#include <cerrno>
#include <cstdio>

namespace zephrin::UnreadableFile {

// += appends to the last name instead of adding a path component: "state.json" becomes
// "state.json.unreadable".
std::filesystem::path asidePath(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    aside += suffix;
    return aside;
}

int setAside(const std::filesystem::path& file) {
    if (std::rename(file.c_str(), asidePath(file).c_str()) == 0) return 0;
    // errno is read straight after the failed rename, before anything else can change it.
    return errno == ENOENT ? 0 : errno;
}

} // namespace zephrin::UnreadableFile
