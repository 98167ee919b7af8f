// The lockout of client addresses that collect authentication failures: after maxAuthFailures 401
// responses within windowSeconds, the address's complete requests are refused for lockoutSeconds.
// Times are given by the caller. One limiter serves every connection; safe to share across threads
// (one lock, held for each whole call; a check while no client has a record takes no lock).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

struct LocalHTTPServerRateLimit {
    std::size_t maxAuthFailures = 5;
    double windowSeconds = 60.0;
    double lockoutSeconds = 30.0;
    std::size_t maxClientRecords = 2000;

    static constexpr LocalHTTPServerRateLimit production() { return {}; }
};

class LocalHTTPServerRateLimiter {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit LocalHTTPServerRateLimiter(LocalHTTPServerRateLimit configuration = LocalHTTPServerRateLimit::production());

    // True while client is locked out; a lockout that has ended is cleared here.
    bool shouldReject(const std::string& client, TimePoint now) ZEPHRIN_EXCLUDES(mutex_);
    // Counts one authentication failure of client; the one that completes the window's count starts
    // a lockout and forgets the failures.
    void recordAuthFailure(const std::string& client, TimePoint now) ZEPHRIN_EXCLUDES(mutex_);

    // The number of client records held (for tests and diagnostics).
    std::size_t recordCount() const ZEPHRIN_EXCLUDES(mutex_);

private:
    struct ClientRecord {
        std::vector<TimePoint> failureTimestamps;  // oldest first
        std::optional<TimePoint> lockedUntil;
        TimePoint lastUpdatedAt = TimePoint::min();
    };

    void cleanupExpiredRecords(TimePoint now) ZEPHRIN_REQUIRES(mutex_);
    void trimOverflowRecordsIfNeeded() ZEPHRIN_REQUIRES(mutex_);
    // Publishes whether any record is held, after records_ changed.
    void noteRecords() ZEPHRIN_REQUIRES(mutex_) { hasRecords_.store(!records_.empty(), std::memory_order_release); }
    std::chrono::system_clock::duration seconds(double value) const;

    const LocalHTTPServerRateLimit configuration_;
    mutable Mutex mutex_;
    std::map<std::string, ClientRecord> records_ ZEPHRIN_GUARDED_BY(mutex_);
    TimePoint lastCleanup_ ZEPHRIN_GUARDED_BY(mutex_) = TimePoint::min();
    // Whether records_ holds any record: every request is checked against the lockout, and while no
    // client has failed (nearly always) the check then costs no lock shared by every event loop.
    std::atomic<bool> hasRecords_{false};
};

} // namespace zephrin
