// Where the bridge service lives: its data folder, its per-user temporary folder, its clock and its
// standard output. The service reads these from here only, so tests can give it folders, a clock
// and an output of their own. A plain value; safe to copy and share when its callbacks are.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"

#include <filesystem>
#include <functional>
#include <string_view>

namespace zephrin {

struct BridgeServiceEnvironment {
    // The data folder (state files, paired phones, job folders) and the log folder.
    ServiceDirectories directories;
    // The per-user temporary folder, created and checked on every call; throws when it cannot be had.
    std::function<std::filesystem::path()> temporaryDirectory;
    WallClock now;
    // Writes one line (without its line feed) to standard output at once.
    std::function<void(std::string_view line)> writeOutputLine;

    // The folders of DESIGN's stand-ins (XDG data and state folders, ${TMPDIR:-/tmp}/zephrin-<uid>),
    // the system clock and the real standard output. Throws ServiceDirectoriesError when no home
    // folder can be found.
    static BridgeServiceEnvironment production();
};

} // namespace zephrin
