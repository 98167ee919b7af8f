#include "ZephrinBridgeShared/Support/ChildProcess.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zephrin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds terminationGrace{1000};
constexpr std::chrono::milliseconds readerGrace{1000};
// Without a process descriptor the exit is noticed by polling at this interval.
constexpr std::chrono::milliseconds exitPollInterval{20};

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

// One output stream of the program as it is read.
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

    // The bytes kept when the stream finished; a stream cut at the bound ends at its last complete line.
    std::string text() const {
        if (!finished) return {};
        if (!truncated) return bytes;
        const std::size_t lastLineFeed = bytes.rfind('\n');
        return lastLineFeed == std::string::npos ? std::string() : bytes.substr(0, lastLineFeed + 1);
    }
};

// The started program, in a process group of its own so that helpers it starts can be ended with it.
// Kills and reaps the program when it goes away before the program was reaped.
class ChildProcessHandle {
public:
    explicit ChildProcessHandle(pid_t pid) : pid_(pid) {
        const long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0) exitDescriptor_.reset(static_cast<int>(fd));
    }
    ~ChildProcessHandle() {
        if (reaped_) return;
        killGroup(SIGKILL);
        reap();
    }
    ChildProcessHandle(const ChildProcessHandle&) = delete;
    ChildProcessHandle& operator=(const ChildProcessHandle&) = delete;

    // The descriptor that becomes readable when the program ends; -1 when the kernel offers none.
    int exitDescriptor() const { return exitDescriptor_.get(); }

    // True when the program has ended; it is not reaped yet, so its process group stays addressable.
    bool hasExited() const {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
        return info.si_pid == pid_;
    }

    // Sends a signal to the program and every process of its group.
    void killGroup(int signal) const {
        if (::kill(-pid_, signal) != 0) ::kill(pid_, signal);
    }

    // Waits for the program to end and collects it; returns its exit status (128 plus the signal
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

std::vector<char*> argumentVector(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The caller's environment with each "NAME=value" of overrides set, replacing a variable of that name.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        const bool overridden = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& override) {
            return std::string_view(override).substr(0, override.find('=')) == name;
        });
        if (!overridden) environment.emplace_back(variable);
    }
    environment.insert(environment.end(), overrides.begin(), overrides.end());
    return environment;
}

// The passed descriptors, each moved above the numbers they are handed over as where it sits among
// them, so that no handing over overwrites a descriptor still to be handed over.
std::vector<FileDescriptor> descriptorsAbove(const std::vector<int>& passedDescriptors, int firstFree) {
    std::vector<FileDescriptor> copies;
    for (const int descriptor : passedDescriptors) {
        if (descriptor >= firstFree) continue;
        const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, firstFree);
        if (copy < 0) throw std::system_error(errno, std::generic_category(), "fcntl");
        copies.emplace_back(copy);
    }
    return copies;
}

// Starts the program with its standard output and standard error on the write ends given, the passed
// descriptors as 3, 4, … and no other descriptor but standard input, and the environment overrides
// set; throws std::system_error when it cannot be started.
pid_t spawn(const std::string& path, const std::vector<std::string>& arguments, int outputFd, int errorFd,
            const std::vector<std::string>& environmentOverrides, const std::vector<int>& passedDescriptors) {
    std::vector<char*> argv = argumentVector(path, arguments);
    std::vector<std::string> environment = environmentWith(environmentOverrides);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    const int firstFree = 3 + static_cast<int>(passedDescriptors.size());
    const std::vector<FileDescriptor> copies = descriptorsAbove(passedDescriptors, firstFree);
    auto copy = copies.begin();
    for (std::size_t index = 0; index < passedDescriptors.size(); ++index) {
        const int source = passedDescriptors[index] >= firstFree ? passedDescriptors[index] : (copy++)->get();
        ::posix_spawn_file_actions_adddup2(&actions, source, 3 + static_cast<int>(index));
    }
    ::posix_spawn_file_actions_addclosefrom_np(&actions, firstFree);
    // The caller may ignore SIGPIPE; the program gets the default dispositions and an empty mask.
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
    const int result = ::posix_spawnp(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (result != 0) throw std::system_error(result, std::generic_category(), "cannot start " + path);
    return pid;
}

// Waits until one of the open streams has data, the program ends, or the limit passes; reads what arrived.
void pump(Capture& output, Capture& error, const ChildProcessHandle& child, bool watchExit, Clock::time_point limit) {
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

bool isExecutableFile(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Writes errno to the pipe and ends this process; runs in a forked child, so only calls that are safe there.
[[noreturn]] void failChild(int reportFd) {
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

} // namespace

ChildProcessOutcome runChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                                    std::optional<double> timeoutSeconds, const std::vector<std::string>& environmentOverrides,
                                    const std::vector<int>& passedDescriptors) {
    Pipe outputPipe = makePipe();
    Pipe errorPipe = makePipe();
    ChildProcessHandle child(
        spawn(path, arguments, outputPipe.write.get(), errorPipe.write.get(), environmentOverrides, passedDescriptors));
    outputPipe.write.reset();
    errorPipe.write.reset();
    Capture output(std::move(outputPipe.read));
    Capture error(std::move(errorPipe.read));

    // A time-out beyond a year is no time-out in practice and would overflow the clock.
    const bool hasDeadline = timeoutSeconds && *timeoutSeconds < 365.0 * 24 * 3600;
    const auto deadline = hasDeadline
        ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeoutSeconds))
        : Clock::time_point::max();

    ChildProcessOutcome outcome;
    while (!child.hasExited()) {
        if (Clock::now() >= deadline) {
            child.killGroup(SIGTERM);
            const auto graceEnd = Clock::now() + terminationGrace;
            while (!child.hasExited() && Clock::now() < graceEnd) pump(output, error, child, true, graceEnd);
            // Whatever the program left behind in its group goes with it.
            child.killGroup(SIGKILL);
            outcome.timedOut = true;
            break;
        }
        pump(output, error, child, true, deadline);
    }
    outcome.exitStatus = child.reap();

    // A helper of the program may still hold a pipe open; its stream is given up after the grace.
    const auto readersEnd = Clock::now() + readerGrace;
    while ((!output.finished || !error.finished) && Clock::now() < readersEnd) pump(output, error, child, false, readersEnd);
    outcome.standardOutput = output.text();
    outcome.standardError = error.text();
    return outcome;
}

void startDetachedProcess(const std::string& path, const std::vector<std::string>& arguments) {
    const std::optional<std::string> program = findExecutable(path);
    if (!program) throw std::system_error(ENOENT, std::generic_category(), "cannot start " + path);
    std::vector<char*> argv = argumentVector(*program, arguments);
    Pipe report = makePipe();

    // Two forks: the intermediate child ends at once and is reaped here, so the program is adopted by
    // the init process (or the session's subreaper) and never becomes a zombie of this process.
    const pid_t intermediate = ::fork();
    if (intermediate < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (intermediate == 0) {
        ::setsid();
        const pid_t program = ::fork();
        if (program < 0) failChild(report.write.get());
        if (program > 0) ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0) failChild(report.write.get());
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            if (::dup2(null, fd) < 0) failChild(report.write.get());
        sigset_t mask;
        sigemptyset(&mask);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
        ::execve(argv[0], argv.data(), environ);
        failChild(report.write.get());
    }
    report.write.reset();
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {}
    // The report pipe closes on a successful exec; an error number arrives when a step failed.
    int childError = 0;
    ssize_t count = 0;
    do count = ::read(report.read.get(), &childError, sizeof childError);
    while (count < 0 && errno == EINTR);
    if (count == static_cast<ssize_t>(sizeof childError))
        throw std::system_error(childError, std::generic_category(), "cannot start " + path);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::system_error(ECHILD, std::generic_category(), "cannot start " + path);
}

std::optional<std::string> findExecutable(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) return isExecutableFile(name) ? std::optional(name) : std::nullopt;
    const char* pathVariable = std::getenv("PATH");
    const std::string_view searchPath = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
        const std::string_view folder = searchPath.substr(start, end - start);
        // An empty element stands for the working directory.
        const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace zephrin
