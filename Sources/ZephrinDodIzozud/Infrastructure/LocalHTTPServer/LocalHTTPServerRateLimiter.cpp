/*
 * Keeps each client's recent failure times and lockout in one map under mutex_. recordAuthFailure
 * adds a failure and may start a lockout; shouldReject reads lockouts and clears ended ones. Both
 * first call cleanupExpiredRecords, which sweeps at most once per window. Past maxClientRecords,
 * the least recently updated records are dropped. hasRecords_ lets shouldReject skip the lock
 * while the map is empty.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerRateLimiter.hpp"

#include <algorithm>

namespace zephrin {

LocalHTTPServerRateLimiter::LocalHTTPServerRateLimiter(LocalHTTPServerRateLimit configuration)
    : configuration_(configuration) {}

std::chrono::system_clock::duration LocalHTTPServerRateLimiter::seconds(double value) const {
    return std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(value));
}

bool LocalHTTPServerRateLimiter::shouldReject(const std::string& client, TimePoint now) {
    // An empty map holds no lockout. The acquire load pairs with noteRecords' release store.
    if (!hasRecords_.load(std::memory_order_acquire)) return false;
    MutexLock lock(mutex_);
    cleanupExpiredRecords(now);
    const auto found = records_.find(client);
    if (found == records_.end() || !found->second.lockedUntil) return false;
    if (*found->second.lockedUntil > now) return true;
    // An ended lockout is cleared, so later checks of this client return false at the first test.
    found->second.lockedUntil.reset();
    return false;
}

void LocalHTTPServerRateLimiter::recordAuthFailure(const std::string& client, TimePoint now) {
    MutexLock lock(mutex_);
    cleanupExpiredRecords(now);
    const TimePoint windowStart = now - seconds(configuration_.windowSeconds);
    ClientRecord& record = records_[client];
    // Failures that fell out of the window no longer count. With the defaults, failures at 0, 10,
    // 20, 30 and 70 s leave four entries (the one at 0 s drops out), so there is no lockout yet.
    std::erase_if(record.failureTimestamps, [&](TimePoint time) { return time < windowStart; });
    record.failureTimestamps.push_back(now);
    record.lastUpdatedAt = now;
    if (record.failureTimestamps.size() >= configuration_.maxAuthFailures) {
        record.lockedUntil = now + seconds(configuration_.lockoutSeconds);
        // The count starts from zero again once the lockout ends.
        record.failureTimestamps.clear();
    }
    trimOverflowRecordsIfNeeded();
    noteRecords();
}

std::size_t LocalHTTPServerRateLimiter::recordCount() const {
    MutexLock lock(mutex_);
    return records_.size();
}

void LocalHTTPServerRateLimiter::cleanupExpiredRecords(TimePoint now) {
    // The pass follows the window, so a record is kept exactly as long as it can still matter.
    const auto window = seconds(configuration_.windowSeconds);
    // lastCleanup_ starts at min, so the first call always sweeps. With a 60 s window, a sweep at
    // 100 s means no other sweep before 160 s.
    if (lastCleanup_ != TimePoint::min() && now - lastCleanup_ < window) return;
    lastCleanup_ = now;
    const TimePoint cutoff = now - window;
    std::erase_if(records_, [&](const auto& entry) {
        const ClientRecord& record = entry.second;
        // A record survives while it is locked or still holds a failure inside the window.
        if (record.lockedUntil && *record.lockedUntil > now) return false;
        return std::none_of(record.failureTimestamps.begin(), record.failureTimestamps.end(),
                            [&](TimePoint time) { return time >= cutoff; });
    });
    noteRecords();
}

void LocalHTTPServerRateLimiter::trimOverflowRecordsIfNeeded() {
    if (records_.size() <= configuration_.maxClientRecords) return;
    std::vector<std::map<std::string, ClientRecord>::const_iterator> entries;
    entries.reserve(records_.size());
    for (auto entry = records_.cbegin(); entry != records_.cend(); ++entry) entries.push_back(entry);
    // Oldest update first. On equal times, stable_sort keeps the map's key order, so the smaller
    // client key is dropped first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a->second.lastUpdatedAt < b->second.lastUpdatedAt; });
    const std::size_t excess = records_.size() - configuration_.maxClientRecords;
    // Erasing from a map invalidates only the erased iterator, so the rest of entries stay usable.
    for (std::size_t index = 0; index < excess; ++index) records_.erase(entries[index]);
}

} // namespace zephrin
