/*
 * Tests concurrentlyMapped. Results keep the order of the items, every item is mapped even when
 * there are more items than concurrentMapMaxThreads, and an empty input gives an empty result.
 * When calls throw, the failure of the earliest item is rethrown, and only after every call has
 * ended. Rendezvous shows that calls really overlap: each call waits until all of them have
 * started.
 */
#include "ZephrinBridgeShared/Support/ConcurrentMap.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <numeric>
#include <stdexcept>
#include <string>

namespace zephrin {
namespace {

// Counts the calls that have begun; each call waits until all of them have, or the generous deadline
// passes, and tells whether it saw them all. Calls made one after another never do.
class Rendezvous {
public:
    explicit Rendezvous(std::size_t expected) : expected_(expected) {}

    // Counts this arrival and wakes the waiters under the lock, then waits up to ten seconds; it
    // returns whether all expected_ calls arrived in time.
    bool arriveAndWait() {
        MutexLock guard(mutex_);
        ++arrived_;
        allArrived_.notify_all();
        return guard.waitUntil(allArrived_, std::chrono::steady_clock::now() + std::chrono::seconds(10), [&] {
            // assertHeld tells the thread-safety analysis that the predicate runs with mutex_
            // held.
            mutex_.assertHeld();
            return arrived_ == expected_;
        });
    }

private:
    Mutex mutex_;
    std::condition_variable allArrived_;
    std::size_t arrived_ ZEPHRIN_GUARDED_BY(mutex_) = 0;
    const std::size_t expected_;
};

TEST(ConcurrentMapTest, CallsRunTogetherAndResultsKeepTheItemsOrder) {
    // Up to concurrentMapMaxThreads items, every call must be in flight at once; with one item the
    // rendezvous is met at once.
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{10}, concurrentMapMaxThreads}) {
        SCOPED_TRACE(count);
        std::vector<int> items(count);
        std::iota(items.begin(), items.end(), 0);
        Rendezvous rendezvous(count);
        const std::vector<std::string> results = concurrentlyMapped(items, [&](int item) {
            // " alone" appears only if a call timed out before all had begun, which means some
            // calls ran one after another.
            return std::to_string(item) + (rendezvous.arriveAndWait() ? " together" : " alone");
        });
        ASSERT_EQ(results.size(), count);
        for (std::size_t index = 0; index < count; ++index) EXPECT_EQ(results[index], std::to_string(index) + " together");
    }
    EXPECT_TRUE(concurrentlyMapped(std::vector<int>{}, [](int item) { return item; }).empty());
}

TEST(ConcurrentMapTest, MoreItemsThanThreadsAreAllMapped) {
    // Three times the thread limit plus one means threads must take more than one item; there is
    // no rendezvous here because the calls cannot all run at once.
    std::vector<int> items(concurrentMapMaxThreads * 3 + 1);
    std::iota(items.begin(), items.end(), 0);
    const std::vector<int> doubled = concurrentlyMapped(items, [](int item) { return item * 2; });
    for (std::size_t index = 0; index < items.size(); ++index) EXPECT_EQ(doubled[index], items[index] * 2);
}

TEST(ConcurrentMapTest, TheFirstFailureInItemOrderIsPassedOnAfterEveryCallEnded) {
    std::atomic<int> calls = 0;
    try {
        concurrentlyMapped(std::vector<int>{0, 1, 2, 3, 4}, [&](int item) {
            ++calls;
            // Items 1 and 3 both throw; item 1's error must be the one passed on, whichever throws
            // first in time.
            if (item == 1 || item == 3) throw std::runtime_error("item " + std::to_string(item));
            return item;
        });
        FAIL() << "no failure passed on";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "item 1");
    }
    // All five calls ran, so an earlier failure does not stop the remaining calls.
    EXPECT_EQ(calls, 5);
}

} // namespace
} // namespace zephrin
