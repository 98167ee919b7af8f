/*
 * Provides file operations that survive crashes and report each failure as an AtomicFileError
 * naming the step, the path and the errno. writeFileAtomically writes the data to a uniquely named
 * temporary file in the target's folder, sets its mode, writes, syncs and closes it, and then
 * renames it over the target. It may also sync the folder. A failure before the rename removes the
 * temporary file and leaves the target unchanged. readFileIfPresent treats a missing file as none,
 * and createDirectoryWithMode creates each missing folder along a path.
 */
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"

#include "ZephrinBridgeShared/Support/SecureRandom.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>

namespace zephrin {
namespace fs = std::filesystem;

namespace {

// The words naming the failed step in an error message.
std::string_view stepText(AtomicFileError::Code code) {
    switch (code) {
    case AtomicFileError::Code::createDirectory: return "cannot create folder";
    case AtomicFileError::Code::setPermissions: return "cannot set permissions of";
    case AtomicFileError::Code::read: return "cannot read";
    case AtomicFileError::Code::createTemporary: return "cannot create a temporary file for";
    case AtomicFileError::Code::write: return "cannot write";
    case AtomicFileError::Code::sync: return "cannot sync";
    case AtomicFileError::Code::rename: return "cannot replace";
    }
    // Reached only for a code value outside the listed cases.
    return "cannot use";
}

// "<step> <path>: <cause>".
std::string describe(AtomicFileError::Code code, const fs::path& path, int errorNumber) {
    // Example: the rename code with path /d/f gives "cannot replace /d/f: " followed by the
    // system's text for the errno.
    std::string text(stepText(code));
    text += ' ';
    text += path.string();
    text += ": ";
    text += std::strerror(errorNumber);
    return text;
}

// Closes a descriptor when it goes out of scope unless it was released.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now; returns the errno of a failed close, or 0.
    int close() {
        const int result = ::close(fd_);
        // Clearing the value first means the destructor will not close the descriptor again, even
        // when close fails.
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Creates one folder; an existing folder is fine. Throws AtomicFileError(createDirectory).
void createOneDirectory(const fs::path& folder, mode_t mode) {
    // mkdir applies the process umask to the mode, which is why createDirectoryWithMode sets the
    // final folder's mode again afterwards.
    if (::mkdir(folder.c_str(), mode) == 0) return;
    const int cause = errno;
    struct stat info {};
    // An existing name passes only if it is a folder; a file there becomes ENOTDIR. If stat itself
    // fails, the original EEXIST is reported.
    if (cause == EEXIST && ::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return;
        throw AtomicFileError(AtomicFileError::Code::createDirectory, folder, ENOTDIR);
    }
    throw AtomicFileError(AtomicFileError::Code::createDirectory, folder, cause);
}

// Writes every byte, retrying short writes and interruptions; returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A partial write moves past only the bytes it wrote, and the loop sends the rest.
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// A name beside the target that no other writer picks: the target's name and random hex digits.
fs::path temporaryPathFor(const fs::path& file) {
    std::array<std::uint8_t, 8> suffix{};
    try {
        fillSystemRandom(suffix);
    } catch (const std::exception&) {
        // A failure of the random source is reported as a temporary-file failure with EAGAIN, so
        // callers see a single error type.
        throw AtomicFileError(AtomicFileError::Code::createTemporary, file, EAGAIN);
    }
    // Example: /d/state.json becomes /d/.state.json.<hex>.tmp. Keeping it in the same folder keeps
    // it on the same filesystem, which the later rename requires.
    return file.parent_path() / ("." + file.filename().string() + "." + lowercaseHex(suffix) + ".tmp");
}

} // namespace

AtomicFileError::AtomicFileError(Code code, fs::path path, int errorNumber)
    : std::runtime_error(describe(code, path, errorNumber)), code_(code), path_(std::move(path)), errorNumber_(errorNumber) {}

void createDirectoryWithMode(const fs::path& folder, mode_t mode) {
    fs::path partial;
    // Example: "/a/b/" gives "/", "a", "b" and "". The root and the trailing empty element are
    // skipped, so mkdir runs for /a and then for /a/b.
    for (const fs::path& element : folder.lexically_normal()) {
        partial /= element;
        if (element.empty() || partial == partial.root_path()) continue;
        createOneDirectory(partial, mode);
    }
    // Only the final folder gets the exact mode; folders that already existed keep their own
    // modes.
    if (::chmod(folder.c_str(), mode) != 0) throw AtomicFileError(AtomicFileError::Code::setPermissions, folder, errno);
}

std::optional<std::string> readFileIfPresent(const fs::path& file) {
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only a missing file gives none. An existing empty file gives an empty string, and any
        // other open error throws.
        if (errno == ENOENT) return std::nullopt;
        throw AtomicFileError(AtomicFileError::Code::read, file, errno);
    }
    FileDescriptor descriptor(fd);
    std::string contents;
    std::array<char, 16384> buffer{};
    // Reads in 16 KiB chunks until read returns 0, retrying reads that were interrupted.
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            throw AtomicFileError(AtomicFileError::Code::read, file, errno);
        }
        if (count == 0) break;
        contents.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return contents;
}

void writeFileAtomically(const fs::path& file, std::string_view contents, mode_t mode, FolderSync folderSync) {
    const fs::path temporary = temporaryPathFor(file);
    // O_EXCL fails if the name already exists, and O_NOFOLLOW refuses a symbolic link at that
    // name. Either way, an existing file is never opened through this path.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) throw AtomicFileError(AtomicFileError::Code::createTemporary, file, errno);
    FileDescriptor descriptor(fd);

    // Each failure before the rename removes the temporary file, so nothing is left behind and the
    // target keeps its old contents.
    const auto fail = [&](AtomicFileError::Code code, int cause) {
        ::unlink(temporary.c_str());
        throw AtomicFileError(code, file, cause);
    };
    // The process umask may have narrowed the creation mode; the file must end with exactly mode.
    if (::fchmod(fd, mode) != 0) fail(AtomicFileError::Code::setPermissions, errno);
    if (const int cause = writeAll(fd, contents); cause != 0) fail(AtomicFileError::Code::write, cause);
    // The data reaches the disk before the rename, so the target name never points at contents
    // that are only partly written.
    if (::fsync(fd) != 0) fail(AtomicFileError::Code::sync, errno);
    // A failed close is reported as a write failure.
    if (const int cause = descriptor.close(); cause != 0) fail(AtomicFileError::Code::write, cause);
    // The rename replaces the target in one step, so a reader sees either the old file or the new
    // one.
    if (::rename(temporary.c_str(), file.c_str()) != 0) fail(AtomicFileError::Code::rename, errno);
    // With leftToCaller, the caller must sync the folder for the rename to be durable.
    if (folderSync == FolderSync::leftToCaller) return;

    // The rename is durable only once the folder itself reaches the disk.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    FileDescriptor folderDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // When this throws, the target already holds the new contents; only the durability of the
    // rename is uncertain.
    if (folderDescriptor.get() < 0 || ::fsync(folderDescriptor.get()) != 0)
        throw AtomicFileError(AtomicFileError::Code::sync, folder, errno);
}

} // namespace zephrin
