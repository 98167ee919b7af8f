// The debug log file of a companion app: one line per message, "[<UTC time>] <sanitized message>".
// Lines are appended with O_APPEND, so two apps or two threads writing at once never overwrite each
// other's lines, and the file is kept bounded: past rotationBytes it is moved to "<name>.1" (replacing
// the older one) and a new file begins. A plain value; safe from any thread. Every failure is
// swallowed and that line is lost; earlier lines never are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/Support/Clock.hpp"

namespace zephrin {

class MacControlFileLogger {
public:
    static constexpr std::uint64_t defaultRotationBytes = 4 * 1024 * 1024;

    MacControlFileLogger(std::string_view filename, const std::filesystem::path& logDirectory, WallClock now = systemWallClock(),
                         std::uint64_t rotationBytes = defaultRotationBytes);

    const std::filesystem::path& logURL() const { return logURL_; }

    // Appends one line, creating the folder (0700) and the file (0600) when they are missing.
    void record(std::string_view message) const;

private:
    std::filesystem::path logURL_;
    WallClock now_;
    std::uint64_t rotationBytes_;
};

} // namespace zephrin
