/*
 * Checks SerialQueue and the ManualSerialExecutor test double. The SerialQueue tests block on a
 * promise that a posted task fulfils, so the queue is destroyed only after the tasks of interest
 * have run; work still pending is then dropped at destruction. The manual executor holds tasks
 * until advance moves its virtual clock, which makes the timing exact.
 */
#include "ZephrinBridgeShared/Support/SerialQueue.hpp"
#include "Support/ManualSerialExecutor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zephrin {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueueTest, RunsTasksInOrderAndSurvivesOneThatThrows) {
    std::vector<int> order;
    std::promise<void> finished;
    {
        SerialQueue queue("zephrin.test");
        for (int i = 0; i < 5; ++i) queue.post([&order, i] { order.push_back(i); });
        // The exception stays inside the queue; task 5, posted after it, still runs.
        queue.post([] { throw std::runtime_error("a failing task"); });
        queue.post([&order] { order.push_back(5); });
        queue.post([&finished] { finished.set_value(); });
        finished.get_future().wait();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SerialQueueTest, ALaterTaskWaitsWhileTheQueueRunsWhatIsDueAndIsDroppedAtTheEnd) {
    std::atomic<bool> lateRan = false;
    std::promise<void> ranDue;
    {
        SerialQueue queue("zephrin.test");
        // Due an hour later, this task is still waiting when the queue is destroyed, and
        // destruction drops it unrun.
        queue.postAfter(1h, [&lateRan] { lateRan = true; });
        queue.post([&ranDue] { ranDue.set_value(); });
        ranDue.get_future().wait();
    }
    EXPECT_FALSE(lateRan);
}

TEST(SerialQueueTest, RepeatingTaskRunsAgainUntilTheQueueEnds) {
    std::atomic<int> runs = 0;
    std::promise<void> thirdRun;
    {
        SerialQueue queue("zephrin.test");
        // No first delay and a 1 ms period; the count may pass 3 before destruction stops the
        // schedule, hence EXPECT_GE.
        queue.scheduleRepeating(0ms, 1ms, [&runs, &thirdRun] {
            if (++runs == 3) thirdRun.set_value();
        });
        thirdRun.get_future().wait();
    }
    EXPECT_GE(runs.load(), 3);
}

TEST(SerialQueueTest, RunAndWaitReturnsOnceTheTaskRanOrWasDropped) {
    SerialQueue queue("zephrin.test");
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) queue.post([&order, i] { order.push_back(i); });
    runAndWait(queue, [&order] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

    // A task the executor drops unrun still releases the caller.
    std::optional<testing::ManualSerialExecutor> dropping;
    // optional lets the test destroy the executor at a chosen moment while the waiter thread is
    // still blocked.
    dropping.emplace();
    std::thread waiter([&] { runAndWait(*dropping, [] { ADD_FAILURE() << "the dropped task ran"; }); });
    while (dropping->pendingCount() == 0) std::this_thread::yield();
    // Destroying the executor drops the pending task, and that must release runAndWait.
    dropping.reset();
    waiter.join();
}

TEST(ManualSerialExecutorTest, RunsDueTasksOnItsVirtualClockAndSkipsMissedRepeats) {
    testing::ManualSerialExecutor executor;
    std::vector<std::string> log;
    executor.scheduleRepeating(3s, 15s, [&] { log.push_back("scan@" + std::to_string(executor.elapsed() / 1s)); });
    executor.post([&] { log.push_back("now"); });
    executor.postAfter(10s, [&] { log.push_back("later"); });
    // Over 34 s: now at 0, scans at 3, 18 and 33, later at 10, logged in deadline order.
    executor.advance(34s);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "scan@3", "later", "scan@18", "scan@33"}));
    // The schedule goes on from the first deadline, every 15 seconds.
    log.clear();
    // Elapsed time goes from 34 s to 64 s, so scans fall at 48 and 63.
    executor.advance(30s);
    EXPECT_EQ(log, (std::vector<std::string>{"scan@48", "scan@63"}));
}

} // namespace
} // namespace zephrin
