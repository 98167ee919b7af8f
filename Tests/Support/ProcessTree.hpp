// The children of a process as /proc shows them, for tests that watch the helper programs a process
// starts. Reads only; safe from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zephrin::testing {

// The processes, zombies included, whose parent is parent and whose program is named name (compared
// as /proc keeps names, cut to 15 bytes).
std::vector<pid_t> childProcessesNamed(pid_t parent, std::string_view name);

// Waits until a child of parent named name runs (not a zombie) with at least minimumThreads threads
// and returns it; none when there is none within timeout.
std::optional<pid_t> awaitChildProcess(pid_t parent, std::string_view name, int minimumThreads, std::chrono::milliseconds timeout);

} // namespace zephrin::testing
