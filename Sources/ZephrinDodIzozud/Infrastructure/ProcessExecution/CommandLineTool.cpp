#include "ZephrinDodIzozud/Infrastructure/ProcessExecution/CommandLineTool.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Infrastructure/InfrastructureError.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureRedaction.hpp"

extern char** environ;

namespace zephrin::CommandLineTool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds terminationGrace{1000};
constexpr std::chrono::milliseconds readerGrace{1000};
// Without a process descriptor the exit is noticed by polling at this interval.
constexpr std::chrono::milliseconds exitPollInterval{20};
constexpr std::size_t messageCharacterLimit = 600;

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// A pipe whose ends are closed in every other program this process starts.
Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    Pipe pipe;
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    return pipe;
}

// One output stream of the tool as it is read.
struct Capture {
    explicit Capture(FileDescriptor readEnd) : fd(std::move(readEnd)) {}

    FileDescriptor fd;
    std::string bytes;
    bool finished = false;
    bool truncated = false;

    // Reads what the pipe holds now; marks the stream finished at end of file or on a read error.
    void readAvailable() {
        char buffer[65536];
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (count <= 0) {
            finished = true;
            fd.reset();
            return;
        }
        const std::size_t room = maximumCapturedBytes - bytes.size();
        if (static_cast<std::size_t>(count) > room) truncated = true;
        bytes.append(buffer, std::min(room, static_cast<std::size_t>(count)));
    }

    // The bytes kept; a stream cut at the bound ends at its last complete line.
    std::string text() const {
        if (!truncated) return bytes;
        const std::size_t lastLineFeed = bytes.rfind('\n');
        return lastLineFeed == std::string::npos ? std::string() : bytes.substr(0, lastLineFeed + 1);
    }
};

// The started tool: its process, in a process group of its own so that helpers it starts can be
// ended with it. Kills and reaps the tool when it goes away before the tool was reaped.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {
        const long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0) exitDescriptor_.reset(static_cast<int>(fd));
    }
    ~ChildProcess() {
        if (reaped_) return;
        killGroup(SIGKILL);
        reap();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The descriptor that becomes readable when the tool ends; -1 when the kernel offers none.
    int exitDescriptor() const { return exitDescriptor_.get(); }

    // True when the tool has ended; it is not reaped yet, so its process group stays addressable.
    bool hasExited() const {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
        return info.si_pid == pid_;
    }

    // Sends a signal to the tool and every process of its group.
    void killGroup(int signal) const {
        if (::kill(-pid_, signal) != 0) ::kill(pid_, signal);
    }

    // Waits for the tool to end and collects it; returns its exit status (128 plus the signal
    // number when a signal ended it).
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
        exitDescriptor_.reset();
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return status;
    }

private:
    pid_t pid_;
    FileDescriptor exitDescriptor_;
    bool reaped_ = false;
};

// Starts the tool with its standard output and standard error on the write ends given; throws
// std::system_error when it cannot be started.
pid_t spawn(const std::string& path, const std::vector<std::string>& arguments, int outputFd, int errorFd) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    // The service may ignore SIGPIPE; the tool gets the default dispositions and an empty mask.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
    sigset_t mask;
    sigemptyset(&mask);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setsigmask(&attributes, &mask);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (result != 0) throw std::system_error(result, std::generic_category(), "cannot start " + path);
    return pid;
}

// Waits until one of the open streams has data, the tool ends, or the limit passes; reads what arrived.
void pump(Capture& output, Capture& error, const ChildProcess& child, bool watchExit, Clock::time_point limit) {
    pollfd fds[3];
    nfds_t count = 0;
    Capture* captures[2] = {nullptr, nullptr};
    for (Capture* capture : {&output, &error}) {
        if (capture->finished) continue;
        captures[count] = capture;
        fds[count++] = pollfd{capture->fd.get(), POLLIN, 0};
    }
    const nfds_t streamCount = count;
    auto wait = std::min<std::chrono::milliseconds>(std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()),
                                                    std::chrono::minutes{1});
    if (watchExit && child.exitDescriptor() >= 0) fds[count++] = pollfd{child.exitDescriptor(), POLLIN, 0};
    else if (watchExit) wait = std::min(wait, exitPollInterval);
    const int timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
    if (::poll(fds, count, timeout) <= 0) return;
    for (nfds_t i = 0; i < streamCount; ++i)
        if (fds[i].revents != 0) captures[i]->readAvailable();
}

// The bytes as trimmed text; empty when they are not UTF-8.
std::string decodedTrimmed(const std::string& bytes) {
    return isValidUTF8(bytes) ? trimmingWhitespaceAndNewlines(bytes) : std::string();
}

// The first limit user-perceived characters followed by "...", or the text itself when it is not longer.
std::string cutToCharacterLimit(const std::string& text, std::size_t limit) {
    if (text.size() <= limit || characterCount(text) <= limit) return text;
    return characterPrefix(text, limit) + "...";
}

// The last component of the tool's path, as events name it.
std::string toolName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Seconds with two decimal places (3 gives "3.00").
std::string formattedSeconds(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", seconds);
    return buffer;
}

} // namespace

std::string run(const std::string& path, const std::vector<std::string>& arguments,
                std::optional<double> timeoutSeconds, const InfrastructureSupport& support) {
    Pipe outputPipe = makePipe();
    Pipe errorPipe = makePipe();
    ChildProcess child(spawn(path, arguments, outputPipe.write.get(), errorPipe.write.get()));
    outputPipe.write.reset();
    errorPipe.write.reset();
    Capture output(std::move(outputPipe.read));
    Capture error(std::move(errorPipe.read));

    // A time-out beyond a year is no time-out in practice and would overflow the clock.
    const bool hasDeadline = timeoutSeconds && *timeoutSeconds < 365.0 * 24 * 3600;
    const auto deadline = hasDeadline
        ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeoutSeconds))
        : Clock::time_point::max();

    while (!child.hasExited()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            child.killGroup(SIGTERM);
            const auto graceEnd = Clock::now() + terminationGrace;
            while (!child.hasExited() && Clock::now() < graceEnd) pump(output, error, child, true, graceEnd);
            // Whatever the tool left behind in its group goes with it.
            child.killGroup(SIGKILL);
            child.reap();
            support.record(InfrastructureEventName::commandTimedOut, InfrastructureEventCategory::command,
                           InfrastructureEventSeverity::error,
                           {{"command", toolName(path)}, {"timeoutSeconds", formattedSeconds(*timeoutSeconds)}});
            throw InfrastructureError::commandTimedOut(path);
        }
        pump(output, error, child, true, deadline);
    }
    const int status = child.reap();

    // A helper of the tool may still hold a pipe open; its stream is given up after the grace.
    const auto readersEnd = Clock::now() + readerGrace;
    while ((!output.finished || !error.finished) && Clock::now() < readersEnd) pump(output, error, child, false, readersEnd);
    const std::string outputText = output.finished ? decodedTrimmed(output.text()) : std::string();
    const std::string errorText = error.finished ? decodedTrimmed(error.text()) : std::string();

    if (status == 0) return outputText;
    const std::string message =
        cutToCharacterLimit(InfrastructureRedaction::redacted(errorText.empty() ? outputText : errorText), messageCharacterLimit);
    support.record(InfrastructureEventName::commandFailed, InfrastructureEventCategory::command, InfrastructureEventSeverity::error,
                   {{"command", toolName(path)}, {"exitStatus", std::to_string(status)}, {"message", message}});
    throw InfrastructureError::commandFailed(path, status, message);
}

} // namespace zephrin::CommandLineTool
