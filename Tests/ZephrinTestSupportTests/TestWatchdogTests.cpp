#include "ZephrinBridgeShared/Support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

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
    EXPECT_NE(log.find("in (anonymous namespace)::hangForTheWatchdog"), std::string::npos) << log;
    EXPECT_NE(log.find("in (anonymous namespace)::waitBesideTheHungTest"), std::string::npos) << log;
}

} // namespace
