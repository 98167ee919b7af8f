// A small file system of its own (a tmpfs of a given size) mounted on a folder, for showing what the
// service does when its disk is full: fill() takes every byte left. Mounting needs root (as CI runs);
// the mount is on the machine's mount table, so a child process sees it, and it is detached when the
// object goes away. Non-copyable; use from one thread.
#pragma once

#include <cstddef>
#include <filesystem>

namespace zephrin::testing {

class SmallFileSystem {
public:
    // Whether this process may mount one (it runs as root).
    static bool canMount();

    // Mounts a tmpfs of sizeBytes on folder, creating the folder. Throws std::runtime_error when the
    // mount fails.
    SmallFileSystem(std::filesystem::path folder, std::size_t sizeBytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Writes a filler file until the file system has no room left; returns the bytes written.
    std::size_t fill() const;

private:
    std::filesystem::path folder_;
};

} // namespace zephrin::testing
