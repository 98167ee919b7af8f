/*
 * Makes a folder unwritable for the calling process. A non-root caller only sets the folder's
 * permissions to owner read and search. Root writes regardless of permissions, so it gets a mount
 * namespace of its own instead, in which the folder is bind-mounted onto itself and then remounted
 * read-only.
 */
#include "Support/UnwritableFolder.hpp"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace zephrin::testing {
namespace {

// Turns a failed system call into a std::runtime_error that carries errno's text.
void check(bool succeeded, const std::string& what) {
    if (!succeeded) throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

void makeFolderUnwritableForThisProcess(const std::filesystem::path& folder) {
    if (::geteuid() != 0) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        return;
    }
    const char* path = folder.c_str();
    check(::unshare(CLONE_NEWNS) == 0, "no mount namespace of its own");
    // Nothing mounted here may reach the machine's mount table.
    check(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "cannot make the mounts private");
    check(::mount(path, path, nullptr, MS_BIND, nullptr) == 0, "cannot bind " + folder.string());
    check(::mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0, "cannot make " + folder.string() + " read-only");
}

} // namespace zephrin::testing
