/*
 * Runs harness daemons with posix_spawn and tracks them only by PID. startChild sends their output
 * to a log, awaitLogLine polls that log for a readiness marker, and stopChild moves from SIGTERM
 * to SIGKILL and reaps.
 */
#include "Support/ChildProcess.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zephrin::testing {
namespace {

// startLimit bounds awaitLogLine; stopLimit is how long stopChild waits between SIGTERM and
// SIGKILL.
constexpr auto startLimit = std::chrono::seconds(15);
constexpr auto stopLimit = std::chrono::seconds(5);

} // namespace

pid_t startChild(const std::vector<std::string>& arguments, const std::filesystem::path& logPath) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in order, so standard error duplicates the already opened log descriptor
    // and shares its append offset.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path and does not search PATH.
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

void stopChild(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + stopLimit;
    while (std::chrono::steady_clock::now() < limit) {
        // Any nonzero result ends the wait: the child has been reaped, or waitpid failed, for
        // example because there is no such child.
        if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

void awaitLogLine(pid_t& pid, const std::filesystem::path& logPath, const std::string& marker, const std::string& what) {
    const auto limit = std::chrono::steady_clock::now() + startLimit;
    const auto logText = [&] {
        try {
            return readFile(logPath);
        } catch (const std::runtime_error&) {
            return std::string();
        }
    };
    while (std::chrono::steady_clock::now() < limit) {
        const std::string text = logText();
        if (text.find(marker) != std::string::npos) return;
        if (::waitpid(pid, nullptr, WNOHANG) != 0) {
            // The child is already reaped, so pid becomes -1 and a later stopChild(pid) does
            // nothing instead of signalling a PID that may have been reused.
            pid = -1;
            throw std::runtime_error(what + " ended early: " + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error(what + " did not get ready: " + logText());
}

} // namespace zephrin::testing
