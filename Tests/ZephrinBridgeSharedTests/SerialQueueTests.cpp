#include "ZephrinBridgeShared/Support/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace zephrin {
namespace {

using namespace std::chrono_literals;

// Items run one at a time in the order they fell due; a failing item leaves the others running.
TEST(SerialQueueTest, RunsItemsOneAtATimeInTheOrderTheyFallDue) {
    SerialQueue queue("test-serial");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::string> order;   // touched only by the queue's thread until it is idle
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    const auto item = [&](std::string name) {
        return [&, name] {
            mostAtOnce = std::max(mostAtOnce.load(), ++running);
            order.push_back(name);
            --running;
        };
    };
    queue.async([&] { released.wait(); });
    queue.asyncAfter(1h, item("later"));
    queue.async(item("first"));
    queue.async([] { throw std::runtime_error("an item that fails"); });
    queue.asyncAfter(0s, item("second"));
    queue.asyncAfter(-1s, item("overdue"));
    std::promise<void> reached;
    queue.async([&] { reached.set_value(); });
    release.set_value();
    reached.get_future().wait();
    // The item due in an hour has not started: shutdown drops it.
    queue.shutdown();
    EXPECT_EQ(order, (std::vector<std::string>{"overdue", "first", "second"}));
    EXPECT_EQ(mostAtOnce.load(), 1);
    queue.async(item("after shutdown"));
    queue.waitUntilIdle();
    EXPECT_EQ(order.size(), 3u);
}

TEST(SerialQueueTest, WaitsUntilIdleIncludingItemsAddedByItems) {
    SerialQueue queue("test-serial");
    std::atomic<int> ran{0};
    queue.async([&] {
        ++ran;
        queue.asyncAfter(5ms, [&] { ++ran; });
    });
    queue.waitUntilIdle();
    EXPECT_EQ(ran.load(), 2);
}

} // namespace
} // namespace zephrin
