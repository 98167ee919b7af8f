#include "ZephrinMacControlSurface/OutputAdapter/MacControlFileLogger.hpp"

#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZephrinBridgeShared/Support/ISO8601.hpp"
#include "ZephrinBridgeShared/Support/StandardStreams.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorSanitizer.hpp"

namespace zephrin {
namespace {

// The log file opened for appending; -1 when it cannot be opened. A link at the log's place is refused.
int openForAppending(const std::filesystem::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

MacControlFileLogger::MacControlFileLogger(std::string_view filename, const std::filesystem::path& logDirectory, WallClock now,
                                           std::uint64_t rotationBytes)
    : logURL_(logDirectory / filename), now_(std::move(now)), rotationBytes_(rotationBytes) {}

void MacControlFileLogger::record(std::string_view message) const {
    std::error_code error;
    if (std::filesystem::create_directories(logURL_.parent_path(), error))
        std::filesystem::permissions(logURL_.parent_path(), std::filesystem::perms::owner_all, error);
    const std::string line = "[" + formatISO8601(now_()) + "] " + MacControlErrorSanitizer::sanitize(message) + "\n";

    int fd = openForAppending(logURL_);
    if (fd < 0) return;
    struct stat status{};
    if (::fstat(fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) >= rotationBytes_) {
        // Another writer may rotate at the same moment; either way every line lands in one of the two files.
        ::close(fd);
        std::filesystem::path older = logURL_;
        older += ".1";
        std::filesystem::rename(logURL_, older, error);
        fd = openForAppending(logURL_);
        if (fd < 0) return;
    }
    writeAll(fd, line);
    ::close(fd);
}

} // namespace zephrin
