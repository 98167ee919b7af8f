#include "ZephrinPWGRasterRender/RasterTemporaryDirectory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace zephrin {
namespace {

// Creates path as a 0700 folder unless it exists; then checks that it is a real folder owned by
// this user and not reachable by anyone else. Throws std::system_error naming it otherwise.
void ensurePrivateFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw std::system_error(errno, std::generic_category(), "cannot inspect " + path.string());
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        throw std::system_error(EPERM, std::generic_category(), path.string() + " is not a folder of this user");
    if ((status.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot protect " + path.string());
}

} // namespace

std::filesystem::path rasterTemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    const std::filesystem::path root = base != nullptr && *base != '\0' ? base : "/tmp";
    std::filesystem::create_directories(root);
    const std::filesystem::path userFolder = root / ("zephrin-" + std::to_string(::geteuid()));
    ensurePrivateFolder(userFolder);
    const std::filesystem::path folder = userFolder / "ZephrinDodIzozud";
    ensurePrivateFolder(folder);
    return folder;
}

} // namespace zephrin
