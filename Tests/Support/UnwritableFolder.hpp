// Making a folder unwritable for the calling process, root included: root writes through folder
// permissions, so for root the folder becomes a read-only bind mount in a mount namespace of the
// process's own; anyone else loses the folder's write permission. Meant for a forked child (a death
// test): a mount namespace needs a single-threaded process, the mount ends with the child, and the
// permissions stay changed until the caller gives them back. Throws std::runtime_error when the
// folder cannot be made unwritable.
#pragma once

#include <filesystem>

namespace zephrin::testing {

void makeFolderUnwritableForThisProcess(const std::filesystem::path& folder);

} // namespace zephrin::testing
