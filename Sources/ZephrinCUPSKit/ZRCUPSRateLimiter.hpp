// The sliding-window rate limiter of the CUPS safety gate: per bucket (operation and scope) it admits at
// most a maximum count of calls within a window. Time comes from an injected monotonic clock. A bucket is
// dropped once its window holds no admissions, so scopes chosen by callers (job ids) cannot grow memory
// without bound. Safe to share across threads: one mutex guards the buckets, held only for the update.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zephrin {

class ZRCUPSRateLimiter {
public:
    explicit ZRCUPSRateLimiter(MonotonicClock clock = systemMonotonicClock());
    ZRCUPSRateLimiter(const ZRCUPSRateLimiter&) = delete;
    ZRCUPSRateLimiter& operator=(const ZRCUPSRateLimiter&) = delete;

    // The one limiter that every CUPS client of the process shares, made on first use.
    static ZRCUPSRateLimiter& shared();

    // Admits and records one call of the operation in the scope (empty means "global"); throws ZRCUPSError
    // code 14 with "operation", "scope", "window_seconds" and "max_count" when the window is full.
    void admit(std::string_view operation, std::string_view scope, std::int64_t maxCount, double windowSeconds)
        ZEPHRIN_EXCLUDES(mutex_);

    // The number of buckets kept now.
    std::size_t bucketCount() const ZEPHRIN_EXCLUDES(mutex_);

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Bucket {
        std::deque<TimePoint> admissions;
        std::chrono::steady_clock::duration window{};
    };

    // Drops every bucket whose window holds no admission any more.
    void dropExpiredBuckets(TimePoint now) ZEPHRIN_REQUIRES(mutex_);

    MonotonicClock clock_;
    mutable Mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_ ZEPHRIN_GUARDED_BY(mutex_);
    std::size_t sweepThreshold_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
