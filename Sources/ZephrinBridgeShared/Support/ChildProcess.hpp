// Starting other programs: runChildProcess runs one to its end (or its time-out) and collects both
// output streams; startDetachedProcess starts one that outlives the caller. Stateless: every run owns
// its child process and pipes, so runs may go on at once on different threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

// How a run ended.
struct ChildProcessOutcome {
    // The exit status; 128 plus the signal number when a signal ended the program.
    int exitStatus = 0;
    // True when the program outlived its time-out and was stopped.
    bool timedOut = false;
    // What the program wrote, cut at maximumCapturedBytes to its last complete line. A stream that a
    // helper of the program still held open a second after the program ended is empty.
    std::string standardOutput;
    std::string standardError;
};

// The most bytes kept of each output stream; the program may write more, the rest is read and dropped
// so the program never stalls on a full pipe.
inline constexpr std::size_t maximumCapturedBytes = 8 * 1024 * 1024;

// Runs the program at path with arguments (no shell; a path without "/" is looked up on PATH), in a
// process group of its own, with standard output and standard error each on a pipe drained while it
// runs. Without a time-out it may run for ever; past the time-out it and its group get SIGTERM, then
// SIGKILL after a one-second grace, and it is reaped: no zombie and no orphaned helper is left. The
// program gets the caller's environment with each "NAME=value" of environmentOverrides set. Of the
// caller's open descriptors it gets only its standard input and passedDescriptors, as descriptors 3,
// 4, … in their order. Blocks the calling thread. Throws std::system_error when the program cannot be
// started.
// Requires: timeoutSeconds, when given, is finite and not negative; passedDescriptors are open.
ChildProcessOutcome runChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                                    std::optional<double> timeoutSeconds, const std::vector<std::string>& environmentOverrides = {},
                                    const std::vector<int>& passedDescriptors = {});

// Starts the program at path with arguments (a path without "/" is looked up on PATH) in a session
// of its own, with standard input, output and error on /dev/null, and returns once it has started; it
// is not a child of the caller, so nothing is left to reap. Throws std::system_error when the program
// cannot be started.
void startDetachedProcess(const std::string& path, const std::vector<std::string>& arguments);

// The path of the program that a name without "/" stands for on PATH (an executable file); a name
// with "/" is returned unchanged when it is executable. None when there is no such program.
std::optional<std::string> findExecutable(const std::string& name);

} // namespace zephrin
