// Daemons and tools that the harness runs as children of the test process: started with the process
// environment, their output appended to a log file, and always stopped and reaped by PID.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zephrin::testing {

// Starts program arguments[0] with its arguments, standard input from /dev/null and standard output
// and error appended to logPath; throws std::runtime_error when it cannot be started.
pid_t startChild(const std::vector<std::string>& arguments, const std::filesystem::path& logPath);

// Ends a child: SIGTERM, then SIGKILL when it is still there after a few seconds; always reaped.
// Does nothing for a PID of 0 or less.
void stopChild(pid_t pid);

// Waits until the log holds marker; throws std::runtime_error when the child ends first (it is then
// reaped and pid set to -1) or when it is not ready within the start-up limit. what names the
// child in the message.
void awaitLogLine(pid_t& pid, const std::filesystem::path& logPath, const std::string& marker, const std::string& what);

} // namespace zephrin::testing
