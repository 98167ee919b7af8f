#include "ZephrinBridgeShared/Support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both block for good, each on a thread of its own, as the two ends of a deadlock would.
[[gnu::noinline]] void waitBesideTheHungTest() {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
}

[[gnu::noinline]] void hangForTheWatchdog() {
    std::thread beside(waitBesideTheHungTest);
    beside.join();
}

// The frame lines of each thread in gdb's backtraces, one list a thread: each list follows a
// "Thread 2 (Thread 0x… (LWP …) …):" line.
std::vector<std::vector<std::string>> threadBacktraces(const std::string& log) {
    std::vector<std::vector<std::string>> threads;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Thread ")) threads.emplace_back();
        else if (line.starts_with("#") && !threads.empty()) threads.back().push_back(line);
    }
    return threads;
}

// A frame of the function of this file named function, as gdb writes it: "#3  0x… in name (…" for a
// frame in a call, "#3  name (…" with no address for a frame at the start of a line or one that holds
// an inlined call (as an optimised build has it), and "name() ()" when the build has no debug
// information.
std::regex frameOf(const std::string& function) {
    return std::regex(R"(^#[0-9]+ +(0x[0-9a-f]+ in )?\(anonymous namespace\)::)" + function + R"( ?\()");
}

// The index of the first thread with a frame of function; the number of threads when none has.
std::size_t threadWithFrameOf(const std::vector<std::vector<std::string>>& threads, const std::string& function) {
    const std::regex frame = frameOf(function);
    const auto found = std::find_if(threads.begin(), threads.end(), [&](const std::vector<std::string>& frames) {
        return std::any_of(frames.begin(), frames.end(), [&](const std::string& line) { return std::regex_search(line, frame); });
    });
    return static_cast<std::size_t>(std::distance(threads.begin(), found));
}

// Run only by the test below, in a child process with a short deadline.
TEST(TestWatchdog, DISABLED_Hangs) {
    hangForTheWatchdog();
}

TEST(TestWatchdog, AHungTestAbortsWithTheBacktraceOfEveryThread) {
    const zephrin::ChildProcessOutcome outcome = zephrin::runChildProcess(
        "/proc/self/exe", {"--gtest_filter=TestWatchdog.DISABLED_Hangs", "--gtest_also_run_disabled_tests"}, 240.0,
        {"ZEPHRIN_TEST_DEADLINE_SECONDS=2"});

    // The watchdog of this very run gives the whole test five minutes.
    ASSERT_FALSE(outcome.timedOut) << outcome.standardError;
    const std::string& log = outcome.standardError;
    EXPECT_EQ(outcome.exitStatus, 128 + SIGABRT) << log;
    EXPECT_NE(log.find("test TestWatchdog.DISABLED_Hangs has run past its deadline of 2 s"), std::string::npos) << log;
    // Each of the two threads that block shows its own function.
    const std::vector<std::vector<std::string>> threads = threadBacktraces(log);
    const std::size_t hung = threadWithFrameOf(threads, "hangForTheWatchdog");
    const std::size_t beside = threadWithFrameOf(threads, "waitBesideTheHungTest");
    EXPECT_LT(hung, threads.size()) << log;
    EXPECT_LT(beside, threads.size()) << log;
    EXPECT_NE(hung, beside) << log;
}

} // namespace
