/*
 * writeAll loops over write until every byte is out. writeLine first builds the line and its line
 * feed in one buffer, so a single write usually carries both.
 */
#include "ZephrinBridgeShared/Support/StandardStreams.hpp"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace zephrin {
namespace {

void writeLine(int descriptor, std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line).push_back('\n');
    writeAll(descriptor, text);
}

} // namespace

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        // An interrupted call retries from the same position.
        if (count < 0 && errno == EINTR) continue;
        // A zero count with bytes left would loop forever, so it is reported as failure, like an
        // error.
        if (count <= 0) return false;
        // After a short write, only the unwritten rest is sent again.
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void writeStandardOutputLine(std::string_view line) { writeLine(STDOUT_FILENO, line); }

void writeStandardErrorLine(std::string_view line) { writeLine(STDERR_FILENO, line); }

} // namespace zephrin
