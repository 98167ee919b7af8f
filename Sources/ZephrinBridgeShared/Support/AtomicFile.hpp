// Whole-file storage for the service's state files: folders created with a given mode, files read
// whole, and files replaced atomically (a private temporary file in the same folder, synced, then
// renamed over the target and, unless the caller takes that on, the folder synced), so a reader sees
// the old or the new contents and never a torn file. Stateless; safe from any thread (concurrent
// writers of one file: the last rename wins).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zephrin {

// A file system operation that failed, naming the step, the path and the cause.
class AtomicFileError : public std::runtime_error {
public:
    enum class Code { createDirectory, setPermissions, read, createTemporary, write, sync, rename };

    AtomicFileError(Code code, std::filesystem::path path, int errorNumber);

    Code code() const { return code_; }
    const std::filesystem::path& path() const { return path_; }
    // The errno value of the cause.
    int errorNumber() const { return errorNumber_; }

private:
    Code code_;
    std::filesystem::path path_;
    int errorNumber_;
};

// Creates folder and every missing parent with mode, then sets mode on folder itself, also when it
// existed before. Throws AtomicFileError when a step fails or a path element is not a folder.
void createDirectoryWithMode(const std::filesystem::path& folder, mode_t mode);

// Reads a whole file; none when it does not exist. Throws AtomicFileError(read) on any other failure.
std::optional<std::string> readFileIfPresent(const std::filesystem::path& file);

// Whether writeFileAtomically syncs the folder after its rename. The contents always reach the disk
// before the rename, so a reader, also after a power loss, finds the old or the new whole file; the
// folder's sync makes the replacement itself survive a power loss. Without it a power loss may leave
// the previous file (or, for a new file, none): for a caller to whom that is as good, or who syncs
// the folder itself afterwards, once for several files.
enum class FolderSync { afterRename, leftToCaller };

// Replaces file with contents atomically; the file ends with exactly mode. The folder must exist.
// Throws AtomicFileError naming the failing step. A failure before the rename leaves the previous
// file as it was and removes the temporary file; only the final sync of the folder can fail after
// the new contents are in place.
void writeFileAtomically(const std::filesystem::path& file, std::string_view contents, mode_t mode,
                         FolderSync folderSync = FolderSync::afterRename);

} // namespace zephrin
