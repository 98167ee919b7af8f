#include "Support/TestWatchdog.hpp"

#include "Support/ChildProcess.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zephrin::testing {
namespace {

constexpr auto defaultDeadline = std::chrono::minutes(5);
// gdb's time for each process: it first reads the symbols of a large test program with all its
// debug information.
constexpr auto backtraceLimit = std::chrono::seconds(40);

// The direct children of this process, gathered from every thread's list.
std::vector<pid_t> childProcesses() {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        pid_t pid = 0;
        while (list >> pid) children.push_back(pid);
    }
    return children;
}

// The command line of a process with its arguments joined by spaces; empty once it has gone.
std::string commandLine(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// The gdb command line that attaches to every process, one inferior each, and then prints the
// backtraces of all their threads: all stay stopped together, so the picture is of one moment.
// debuginfod stays off, as it would fetch symbols from the network.
std::vector<std::string> backtraceCommand(const std::vector<pid_t>& processes) {
    std::vector<std::string> arguments = {"gdb", "-nx", "-batch", "-iex", "set debuginfod enabled off"};
    for (std::size_t index = 0; index < processes.size(); ++index) {
        if (index > 0) {
            arguments.insert(arguments.end(), {"-ex", "add-inferior", "-ex", "inferior " + std::to_string(index + 1)});
        }
        arguments.insert(arguments.end(), {"-ex", "attach " + std::to_string(processes[index])});
    }
    arguments.insert(arguments.end(), {"-ex", "info inferiors", "-ex", "thread apply all bt"});
    return arguments;
}

// Writes the backtrace of every thread of the processes to standard error with gdb, stopped past
// its time limit. gdb's own failures (not installed, not allowed to attach) land there too.
void writeBacktraces(const std::vector<pid_t>& processes) {
    for (const pid_t pid : processes) {
        std::fprintf(stderr, "[ WATCHDOG ] process %d: %s\n", static_cast<int>(pid), commandLine(pid).c_str());
    }
    std::vector<std::string> arguments = backtraceCommand(processes);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t gdb = -1;
    const int result = posix_spawnp(&gdb, "gdb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        std::fprintf(stderr, "[ WATCHDOG ] cannot start gdb: %s\n", std::strerror(result));
        return;
    }
    const auto limit = std::chrono::steady_clock::now() + backtraceLimit * static_cast<int>(processes.size());
    while (std::chrono::steady_clock::now() < limit) {
        if (::waitpid(gdb, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "[ WATCHDOG ] gdb took too long and was stopped\n");
    stopChild(gdb);
}

// Reports the hung step with the backtraces of this process and its children, ends the children (a
// daemon left behind could hold the test runner's output open) and aborts.
[[noreturn]] void reportHangAndAbort(const std::string& step, std::chrono::seconds deadline) {
    std::fprintf(stderr, "\n[ WATCHDOG ] %s has run past its deadline of %lld s; the backtraces of every thread follow\n",
                 step.c_str(), static_cast<long long>(deadline.count()));
    // Where Yama allows only ancestors to attach, this lets gdb, a child, attach to this process.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::vector<pid_t> children = childProcesses();
    std::vector<pid_t> processes = {::getpid()};
    processes.insert(processes.end(), children.begin(), children.end());
    writeBacktraces(processes);
    for (const pid_t child : children) ::kill(child, SIGKILL);
    std::fprintf(stderr, "[ WATCHDOG ] aborting: %s hung\n", step.c_str());
    std::abort();
}

// The listener: every step that starts arms the deadline anew, and the end of a suite or an
// environment disarms it. Callbacks come from the thread that runs the tests; the watch runs on its
// own thread, joined when GoogleTest deletes the listener.
class TestWatchdog final : public ::testing::EmptyTestEventListener {
public:
    explicit TestWatchdog(std::chrono::seconds deadline) : deadline_(deadline), watcher_([this] { watch(); }) {}

    ~TestWatchdog() override {
        {
            MutexLock lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        watcher_.join();
    }

    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

    void OnEnvironmentsSetUpStart(const ::testing::UnitTest&) override { arm("the global set-up"); }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest&) override { disarm(); }
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
        arm(std::string("the set-up of test suite ") + suite.name());
    }
    void OnTestStart(const ::testing::TestInfo& test) override {
        arm(std::string("test ") + test.test_suite_name() + "." + test.name());
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        arm(std::string("the tear-down of test suite ") + test.test_suite_name());
    }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { disarm(); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override { arm("the global tear-down"); }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest&) override { disarm(); }

private:
    struct Step {
        std::string name;
        std::chrono::steady_clock::time_point deadline;
    };

    void arm(std::string step) ZEPHRIN_EXCLUDES(mutex_) {
        {
            MutexLock lock(mutex_);
            step_ = Step{std::move(step), std::chrono::steady_clock::now() + deadline_};
            ++generation_;
        }
        changed_.notify_all();
    }

    void disarm() ZEPHRIN_EXCLUDES(mutex_) {
        {
            MutexLock lock(mutex_);
            step_.reset();
            ++generation_;
        }
        changed_.notify_all();
    }

    void watch() ZEPHRIN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        for (;;) {
            lock.wait(changed_, [this] {
                mutex_.assertHeld();
                return stopping_ || step_.has_value();
            });
            if (stopping_) return;
            const std::uint64_t watched = generation_;
            const bool moved = lock.waitUntil(changed_, step_->deadline, [this, watched] {
                mutex_.assertHeld();
                return stopping_ || generation_ != watched;
            });
            // The lock stays held: a hung step that ends meanwhile waits here until the abort.
            if (!moved) reportHangAndAbort(step_->name, deadline_);
        }
    }

    const std::chrono::seconds deadline_;
    Mutex mutex_;
    std::condition_variable changed_;
    std::optional<Step> step_ ZEPHRIN_GUARDED_BY(mutex_);
    std::uint64_t generation_ ZEPHRIN_GUARDED_BY(mutex_) = 0;
    bool stopping_ ZEPHRIN_GUARDED_BY(mutex_) = false;
    std::thread watcher_;
};

// The deadline ZEPHRIN_TEST_DEADLINE_SECONDS sets; none when it turns the watchdog off.
std::optional<std::chrono::seconds> testStepDeadline() {
    const char* value = std::getenv("ZEPHRIN_TEST_DEADLINE_SECONDS");
    if (value == nullptr) return defaultDeadline;
    char* end = nullptr;
    const long long seconds = std::strtoll(value, &end, 10);
    if (end == value || *end != '\0' || seconds < 0) return defaultDeadline;
    if (seconds == 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

} // namespace

void installTestWatchdog() {
    const std::optional<std::chrono::seconds> deadline = testStepDeadline();
    if (!deadline) return;
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestWatchdog(*deadline));
}

} // namespace zephrin::testing
