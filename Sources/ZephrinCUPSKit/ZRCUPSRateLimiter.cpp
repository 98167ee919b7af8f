/*
 * Keeps a deque of admission times per "operation::scope" key. Each call drops the times that have
 * left the window, then records the call or throws a rate-limited error. Keys whose windows are
 * over are swept in batches, so the map stays bounded.
 */
#include "ZephrinCUPSKit/ZRCUPSRateLimiter.hpp"

#include "ZephrinCUPSKit/ZRCUPSError.hpp"

#include <algorithm>
#include <utility>

namespace zephrin {
namespace {

// Expired buckets are swept whenever the map has doubled since the last sweep, which keeps the work per
// call constant on average.
constexpr std::size_t minimumSweepThreshold = 64;

} // namespace

ZRCUPSRateLimiter::ZRCUPSRateLimiter(MonotonicClock clock)
    : clock_(std::move(clock)), sweepThreshold_(minimumSweepThreshold) {}

ZRCUPSRateLimiter& ZRCUPSRateLimiter::shared() {
    static ZRCUPSRateLimiter limiter;
    return limiter;
}

void ZRCUPSRateLimiter::admit(std::string_view operation, std::string_view scope, std::int64_t maxCount,
                              double windowSeconds) {
    // For example, operation "cancel" with scope "42" gives the key "cancel::42", and an empty
    // scope gives "cancel::global".
    const std::string effectiveScope = scope.empty() ? std::string("global") : std::string(scope);
    std::string key(operation);
    key += "::";
    key += effectiveScope;
    // A negative window counts as zero. With a zero window the cutoff is now itself, so only
    // admissions at this very instant are counted.
    const auto window = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(windowSeconds, 0.0)));
    const TimePoint now = clock_();
    const TimePoint cutoff = now - window;
    bool admitted = false;
    {
        MutexLock lock(mutex_);
        // The sweep runs before the insert, so the current key's bucket is still created or kept
        // afterwards.
        if (buckets_.size() >= sweepThreshold_) dropExpiredBuckets(now);
        auto [it, inserted] = buckets_.try_emplace(key);
        Bucket& bucket = it->second;
        // The latest window is stored on the bucket, and the sweep uses it to decide whether the
        // bucket has expired.
        bucket.window = window;
        while (!bucket.admissions.empty() && bucket.admissions.front() < cutoff) bucket.admissions.pop_front();
        // Take maxCount 3 and a 10 s window. Calls at 0, 1 and 2 s are admitted, and a call at 5 s
        // is refused. At 10.5 s the admission at 0 s is dropped, so the call is admitted. Refused
        // calls are never recorded.
        if (static_cast<std::int64_t>(bucket.admissions.size()) < maxCount) {
            bucket.admissions.push_back(now);
            admitted = true;
        } else if (bucket.admissions.empty()) {
            buckets_.erase(it);
        }
    }
    // The error is built and thrown after the lock is released.
    if (admitted) return;
    throw ZRCUPSSafetyError(ZRCUPSErrorCode::rateLimited,
                            "Zephrin blocked a repeated CUPS operation to protect the printer and local queue.",
                            {{"operation", std::string(operation)},
                             {"scope", effectiveScope},
                             {"window_seconds", windowSeconds},
                             {"max_count", maxCount}});
}

std::size_t ZRCUPSRateLimiter::bucketCount() const {
    MutexLock lock(mutex_);
    return buckets_.size();
}

void ZRCUPSRateLimiter::dropExpiredBuckets(TimePoint now) {
    std::erase_if(buckets_, [now](const auto& entry) {
        const Bucket& bucket = entry.second;
        // A bucket expires when even its newest admission is older than its window.
        return bucket.admissions.empty() || bucket.admissions.back() < now - bucket.window;
    });
    // The next sweep waits until the map reaches twice the number of surviving buckets, and at
    // least 64. For example, 100 survivors put the next sweep at 200 buckets.
    sweepThreshold_ = std::max(minimumSweepThreshold, buckets_.size() * 2);
}

} // namespace zephrin
