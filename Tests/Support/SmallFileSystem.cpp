/*
 * Mounts a tmpfs of a set size on a folder for the object's lifetime. The constructor mounts it,
 * fill() writes into the mount and the destructor detaches it, so fill() only acts on the small
 * file system between the two.
 */
#include "Support/SmallFileSystem.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace zephrin::testing {

bool SmallFileSystem::canMount() { return ::geteuid() == 0; }

SmallFileSystem::SmallFileSystem(std::filesystem::path folder, std::size_t sizeBytes) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    // For example, sizeBytes 65536 gives "size=65536,mode=0700". The folder made above stays
    // behind when the mount fails.
    const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        throw std::runtime_error("cannot mount a tmpfs on " + folder_.string() + ": " + std::strerror(errno));
}

// MNT_DETACH lets the unmount go through even while a file inside is still open; its result is
// ignored, so the destructor never throws.
SmallFileSystem::~SmallFileSystem() { ::umount2(folder_.c_str(), MNT_DETACH); }

std::size_t SmallFileSystem::fill() const {
    const std::string path = (folder_ / "filler").string();
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    const std::string block(4096, 'f');
    std::size_t written = 0;
    // Stops at the first write that writes nothing or fails, normally once the file system is
    // full. Because of O_APPEND, a later fill() extends the same file and returns only the bytes
    // that still fit.
    for (;;) {
        const ssize_t count = ::write(descriptor, block.data(), block.size());
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    return written;
}

} // namespace zephrin::testing
