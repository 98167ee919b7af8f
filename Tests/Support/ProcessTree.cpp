#include "Support/ProcessTree.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace zephrin::testing {
namespace {

namespace fs = std::filesystem;

// What /proc/<pid>/stat tells of one process.
struct ProcessStatus {
    std::string name;
    char state = '?';
    pid_t parent = 0;
    long threads = 0;
};

// The status of process pid; none when it is gone or unreadable.
std::optional<ProcessStatus> processStatus(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // The name stands in parentheses and may hold any byte, parentheses too.
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    ProcessStatus status;
    status.name = line.substr(open + 1, close - open - 1);
    std::istringstream fields(line.substr(close + 1));
    fields >> status.state >> status.parent;
    // Fields 5 to 19 come before the thread count (field 20).
    std::string skipped;
    for (int field = 5; field < 20; ++field) fields >> skipped;
    fields >> status.threads;
    if (!fields) return std::nullopt;
    return status;
}

// The processes of this machine with parent as their parent, each with its status.
std::vector<std::pair<pid_t, ProcessStatus>> children(pid_t parent, std::string_view name) {
    std::vector<std::pair<pid_t, ProcessStatus>> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string file = entry.path().filename().string();
        if (file.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(file));
        const auto status = processStatus(pid);
        if (status && status->parent == parent && status->name == name.substr(0, 15)) found.emplace_back(pid, *status);
    }
    return found;
}

} // namespace

std::vector<pid_t> childProcessesNamed(pid_t parent, std::string_view name) {
    std::vector<pid_t> pids;
    for (const auto& [pid, status] : children(parent, name)) pids.push_back(pid);
    return pids;
}

std::optional<pid_t> awaitChildProcess(pid_t parent, std::string_view name, int minimumThreads, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& [pid, status] : children(parent, name))
            if (status.state != 'Z' && status.threads >= minimumThreads) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

} // namespace zephrin::testing
