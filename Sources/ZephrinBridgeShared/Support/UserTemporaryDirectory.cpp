/*
 * Finds or makes a private per-user folder under TMPDIR or /tmp and creates exclusive files inside
 * it. Every refusal is a UserTemporaryDirectoryError whose message names the path and, when a
 * system call failed, adds the system's error text. userTemporaryDirectory builds the path from
 * the effective user id and passes it to ensurePrivateDirectory, which creates the folder and then
 * inspects it. createPrivateFile takes the folder as given and does no checks of its own.
 * UniqueFileDescriptor carries the new file's descriptor out and closes it on destruction or
 * reset.
 */
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephrin {
namespace fs = std::filesystem;

namespace {

// Builds the exception text from a phrase for the code, then the path, then the strerror text in
// parentheses only when systemError is nonzero; notOwnedByUser with error 0 gives just the phrase
// and the path.
std::string describe(UserTemporaryDirectoryError::Code code, const fs::path& path, int systemError) {
    std::string text;
    switch (code) {
    case UserTemporaryDirectoryError::Code::cannotCreateDirectory: text = "cannot create the private folder "; break;
    case UserTemporaryDirectoryError::Code::notADirectory: text = "not a real directory: "; break;
    case UserTemporaryDirectoryError::Code::notOwnedByUser: text = "folder owned by another user: "; break;
    case UserTemporaryDirectoryError::Code::accessibleByOthers: text = "folder open to other users: "; break;
    case UserTemporaryDirectoryError::Code::cannotCreateFile: text = "cannot create the private file "; break;
    }
    text += path.string();
    if (systemError != 0) {
        text += " (";
        text += std::strerror(systemError);
        text += ")";
    }
    return text;
}

} // namespace

// The code and errno are kept beside the message, so callers can branch on them without parsing
// the text.
UserTemporaryDirectoryError::UserTemporaryDirectoryError(Code code, const fs::path& path, int systemError)
    : std::runtime_error(describe(code, path, systemError)), code_(code), systemError_(systemError) {}

UniqueFileDescriptor& UniqueFileDescriptor::operator=(UniqueFileDescriptor&& other) noexcept {
    // Self-assignment is skipped; otherwise reset would close the very descriptor that release is
    // about to hand back.
    if (this != &other) {
        // The descriptor already held is closed first, so it does not leak when this object takes
        // other's.
        reset();
        descriptor_ = other.release();
    }
    return *this;
}

int UniqueFileDescriptor::release() noexcept {
    const int descriptor = descriptor_;
    // Setting -1 keeps the destructor from closing a descriptor the caller now owns.
    descriptor_ = -1;
    return descriptor;
}

void UniqueFileDescriptor::reset() noexcept {
    // Negative values, including the -1 left by release, are never passed to close.
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

fs::path userTemporaryDirectory(const EnvironmentLookup& environment) {
    const std::optional<std::string> tmpdir = environment("TMPDIR");
    // An unset TMPDIR, or one not starting with '/', falls back to /tmp; with effective uid 501
    // that gives /tmp/zephrin-501.
    const fs::path base = tmpdir && tmpdir->starts_with('/') ? fs::path(*tmpdir) : fs::path("/tmp");
    return ensurePrivateDirectory(base / ("zephrin-" + std::to_string(::geteuid())));
}

fs::path ensurePrivateDirectory(const fs::path& directory) {
    using Code = UserTemporaryDirectoryError::Code;
    // EEXIST is not an error here: an existing entry falls through to the same checks as a new
    // one, so a folder this user made earlier is accepted and anything else is refused below.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        throw UserTemporaryDirectoryError(Code::cannotCreateDirectory, directory, errno);
    // lstat, so a symbolic link planted under our name is refused rather than followed.
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0)
        throw UserTemporaryDirectoryError(Code::cannotCreateDirectory, directory, errno);
    if (!S_ISDIR(status.st_mode)) throw UserTemporaryDirectoryError(Code::notADirectory, directory);
    // Compared with the effective id, the same id that names the folder in userTemporaryDirectory.
    if (status.st_uid != ::geteuid()) throw UserTemporaryDirectoryError(Code::notOwnedByUser, directory);
    // Any group or other permission bit refuses the folder; a found folder with mode 0750 gives
    // 0750 & 077 = 050 and throws accessibleByOthers.
    if ((status.st_mode & 077) != 0) throw UserTemporaryDirectoryError(Code::accessibleByOthers, directory);
    return directory;
}

PrivateTemporaryFile createPrivateFile(const fs::path& directory, std::string_view fileName) {
    const fs::path path = directory / fs::path(std::string(fileName));
    // O_EXCL makes the call fail when the name already exists, and O_NOFOLLOW refuses a final
    // symbolic link. O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw UserTemporaryDirectoryError(UserTemporaryDirectoryError::Code::cannotCreateFile, path, errno);
    // The descriptor moves into the result, so it closes when the returned PrivateTemporaryFile is
    // destroyed.
    return PrivateTemporaryFile{path, UniqueFileDescriptor(descriptor)};
}

} // namespace zephrin
