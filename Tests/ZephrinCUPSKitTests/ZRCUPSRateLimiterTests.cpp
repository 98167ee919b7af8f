/*
 * Tests drive ZRCUPSRateLimiter with a clock moved by hand, so sliding-window admission can be
 * checked at exact instants without sleeping. The admits helper turns a thrown ZRCUPSError into
 * false, so each test can count admissions and refusals per operation and scope. The tests cover
 * expiry at the window's cutoff, the contents of a refusal, separate buckets, the dropping of idle
 * buckets, and eight threads sharing one limiter.
 */
#include "ZephrinCUPSKit/ZRCUPSError.hpp"
#include "ZephrinCUPSKit/ZRCUPSRateLimiter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zephrin {
namespace {

using namespace std::chrono_literals;

// The returned function captures this, so the clock must outlive the limiter that holds it; moving
// now changes what the limiter sees on its next call.
struct TestClock {
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    MonotonicClock function() {
        return [this] { return now; };
    }
};

// True when admit returns and false when it throws ZRCUPSError; any other exception escapes and
// fails the test.
bool admits(ZRCUPSRateLimiter& limiter, const std::string& operation, const std::string& scope, int maxCount,
            double window) {
    try {
        limiter.admit(operation, scope, maxCount, window);
        return true;
    } catch (const ZRCUPSError&) {
        return false;
    }
}

TEST(ZRCUPSRateLimiter, SlidingWindowAdmitsAgainOnceTheOldestAdmissionLeaves) {
    TestClock clock;
    ZRCUPSRateLimiter limiter(clock.function());
    // 120 admissions 100 ms apart run from 1000 s to 1011.9 s and fill the 120-slot bucket; the
    // clock ends at 1012 s.
    for (int call = 0; call < 120; ++call) {
        ASSERT_TRUE(admits(limiter, "destinations", "global", 120, 60)) << call;
        clock.now += 100ms;
    }
    // The window is full: refusals are not recorded, so they do not prolong the block.
    EXPECT_FALSE(admits(limiter, "destinations", "global", 120, 60));
    EXPECT_FALSE(admits(limiter, "destinations", "global", 120, 60));
    // The first admission lies exactly at the cutoff and still counts.
    clock.now = std::chrono::steady_clock::time_point(std::chrono::seconds(1060));
    EXPECT_FALSE(admits(limiter, "destinations", "global", 120, 60));
    // One nanosecond later the first admission leaves, freeing one slot; the call after it is
    // refused because the admission at 1000.1 s is still inside.
    clock.now += 1ns;
    EXPECT_TRUE(admits(limiter, "destinations", "global", 120, 60));
    EXPECT_FALSE(admits(limiter, "destinations", "global", 120, 60));
}

TEST(ZRCUPSRateLimiter, RefusalNamesTheBucketAndEmptyScopeIsGlobal) {
    TestClock clock;
    ZRCUPSRateLimiter limiter(clock.function());
    // Fills the one-slot bucket under "global"; the next call's empty scope must land in that same
    // bucket to be refused.
    limiter.admit("available-devices", "global", 1, 60);
    try {
        limiter.admit("available-devices", "", 1, 60);
        FAIL() << "the shared bucket was not full";
    } catch (const ZRCUPSError& error) {
        EXPECT_EQ(error.codeValue(), 14);
        EXPECT_EQ(error.domain(), "ZephrinCUPSKitErrorDomain");
        EXPECT_EQ(error.description(),
                  "Zephrin blocked a repeated CUPS operation to protect the printer and local queue.");
        // The scope is reported as "global" although "" was passed, and window_seconds is a float
        // even though the call passed the integer 60.
        const nlohmann::json expected = {{"reason_code", "rate-limited"},
                                         {"operation", "available-devices"},
                                         {"scope", "global"},
                                         {"window_seconds", 60.0},
                                         {"max_count", 1}};
        EXPECT_EQ(error.userInfo(), expected);
        EXPECT_TRUE(error.userInfo().at("window_seconds").is_number_float());
    }
}

TEST(ZRCUPSRateLimiter, BucketsAreKeptPerOperationAndScope) {
    TestClock clock;
    ZRCUPSRateLimiter limiter(clock.function());
    // QueueA's three slots are taken, so a fourth call is refused, while another scope or another
    // operation starts an empty bucket.
    for (int call = 0; call < 3; ++call) ASSERT_TRUE(admits(limiter, "submit-files", "QueueA", 3, 30));
    EXPECT_FALSE(admits(limiter, "submit-files", "QueueA", 3, 30));
    EXPECT_TRUE(admits(limiter, "submit-files", "QueueB", 3, 30));
    EXPECT_TRUE(admits(limiter, "jobs", "QueueA", 240, 60));
}

TEST(ZRCUPSRateLimiter, DropsBucketsWhoseWindowHoldsNoAdmission) {
    TestClock clock;
    ZRCUPSRateLimiter limiter(clock.function());
    // 500 distinct scopes make up to 500 buckets plus the one below; EXPECT_LE allows the limiter
    // to prune some already.
    for (int jobID = 1; jobID <= 500; ++jobID) limiter.admit("job-attributes", std::to_string(jobID), 240, 60);
    limiter.admit("managed-queue-write", "Zephrin_Long", 2, 300);
    const std::size_t afterBurst = limiter.bucketCount();
    EXPECT_LE(afterBurst, 501u);
    // After 61 s every job admission from 1000 s is outside its 60-second window, but the
    // 300-second bucket's admission is not.
    clock.now += 61s;
    for (int jobID = 1000; jobID < 1200; ++jobID) limiter.admit("job-attributes", std::to_string(jobID), 240, 60);
    // The 500 expired job buckets are gone; the 300-second bucket and the new ones remain.
    EXPECT_LE(limiter.bucketCount(), 201u);
    // With a limit of 1 this call is refused only if the bucket and its admission from 61 s ago
    // were kept.
    EXPECT_FALSE(admits(limiter, "managed-queue-write", "Zephrin_Long", 1, 300));
}

TEST(ZRCUPSRateLimiter, ConcurrentCallersShareOneWindow) {
    TestClock clock;
    ZRCUPSRateLimiter limiter(clock.function());
    std::atomic<int> admitted{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&] {
            for (int call = 0; call < 100; ++call)
                if (admits(limiter, "printer-attributes", "Zephrin_Shared", 240, 60)) ++admitted;
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The clock never moves, so exactly 240 of the 800 calls may pass; any other count means
    // callers raced on one slot.
    EXPECT_EQ(admitted.load(), 240);
}

} // namespace
} // namespace zephrin
