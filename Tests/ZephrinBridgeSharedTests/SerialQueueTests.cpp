#include "ZephrinBridgeShared/Support/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zephrin {
namespace {

TEST(SerialQueueTest, RunsTasksOneAtATimeInOrderOnItsOwnThread) {
    SerialQueue queue("ZephrinDodIzozud.Test");
    std::vector<int> order;   // touched by queue tasks only, read after sync
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::thread::id taskThread;
    for (int index = 0; index < 100; ++index)
        queue.async([&, index] {
            if (running.fetch_add(1) != 0) overlapped = true;
            order.push_back(index);
            taskThread = std::this_thread::get_id();
            running.fetch_sub(1);
        });
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 100u);
    for (int index = 0; index < 100; ++index) EXPECT_EQ(order[static_cast<std::size_t>(index)], index);
    EXPECT_NE(taskThread, std::this_thread::get_id());
    EXPECT_EQ(queue.label(), "ZephrinDodIzozud.Test");
}

TEST(SerialQueueTest, SurvivesAThrowingTaskAndRunsWhatIsQueuedBeforeItEnds) {
    std::atomic<int> ran{0};
    {
        SerialQueue queue("Test");
        queue.sync([] { throw std::runtime_error("task failed"); });
        for (int index = 0; index < 10; ++index) queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 10);
}

} // namespace
} // namespace zephrin
