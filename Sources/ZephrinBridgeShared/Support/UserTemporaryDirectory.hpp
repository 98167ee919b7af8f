// The per-user temporary folder ${TMPDIR:-/tmp}/zephrin-<uid> and the private files made inside it.
// The folder is created 0700 and, whether new or found, must be a real directory (not a link) owned
// by this user with no group or other access; files are created 0600 with O_EXCL, so another user
// can neither read them nor plant a file or link in their place. Stateless functions; safe from any
// thread. PrivateTemporaryFile owns its descriptor: movable, not copyable.
#pragma once

#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zephrin {

class UserTemporaryDirectoryError : public std::runtime_error {
public:
    enum class Code {
        cannotCreateDirectory,
        notADirectory,
        notOwnedByUser,
        accessibleByOthers,
        cannotCreateFile,
    };

    UserTemporaryDirectoryError(Code code, const std::filesystem::path& path, int systemError = 0);

    Code code() const { return code_; }
    // The errno of the failed call; 0 when the check itself failed.
    int systemError() const { return systemError_; }

private:
    Code code_;
    int systemError_;
};

// Closes the descriptor it holds when it goes away.
class UniqueFileDescriptor {
public:
    UniqueFileDescriptor() = default;
    explicit UniqueFileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~UniqueFileDescriptor() { reset(); }
    UniqueFileDescriptor(UniqueFileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    UniqueFileDescriptor& operator=(UniqueFileDescriptor&& other) noexcept;
    UniqueFileDescriptor(const UniqueFileDescriptor&) = delete;
    UniqueFileDescriptor& operator=(const UniqueFileDescriptor&) = delete;

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }
    // Gives up ownership and returns the descriptor (-1 when none).
    int release() noexcept;
    // Closes the descriptor, if any; a close error is ignored.
    void reset() noexcept;

private:
    int descriptor_ = -1;
};

struct PrivateTemporaryFile {
    std::filesystem::path path;
    UniqueFileDescriptor descriptor;  // open for reading and writing
};

// $TMPDIR/zephrin-<uid> when TMPDIR holds an absolute path, else /tmp/zephrin-<uid>; created when
// missing. Throws UserTemporaryDirectoryError when it cannot be created or fails the checks.
std::filesystem::path userTemporaryDirectory(const EnvironmentLookup& environment = processEnvironment());

// Creates directory with mode 0700 when it is missing (its parent must exist), then checks that it is
// a real directory owned by this user with no group or other access. Returns it; throws
// UserTemporaryDirectoryError otherwise.
std::filesystem::path ensurePrivateDirectory(const std::filesystem::path& directory);

// Creates directory/fileName with O_EXCL and mode 0600, never following a link, open for reading
// and writing. Throws UserTemporaryDirectoryError (cannotCreateFile) when the file exists or
// cannot be made.
// Requires: fileName is a plain name without "/".
PrivateTemporaryFile createPrivateFile(const std::filesystem::path& directory, std::string_view fileName);

} // namespace zephrin
