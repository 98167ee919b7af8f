// The open connections of one server, counted per client address and in all, so that no client can
// take every connection: a new connection beyond its client's limit is refused; one beyond the
// server's limit closes the oldest connection still waiting for its request head (the cheapest to
// lose and the likeliest to be an attacker's), else the connection whose body has come slowest for
// the time it has had (a trickled body holds a slot as long as it can), and is refused when no
// connection is starved so. A connection younger than minimumAgeToEvict never makes room: an honest
// client's head may take a moment to follow its connection.
// Threading: safe to share across threads. Admission and removal take one lock, held for the whole
// call; eviction callbacks run after it is released. A connection reports its progress through its
// Entry without the lock, so a request costs two acquisitions of the lock and no allocation.
// Ownership: each Entry belongs to its connection, which must remove it before it is destroyed; the
// registry only links admitted entries, in the order of admission.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace zephrin {

class LocalHTTPServerConnectionRegistry {
public:
    struct Limits {
        std::size_t maximumConnections = 0;
        std::size_t maximumConnectionsPerClient = 0;
    };

    // A connection's place in the registry. Progress is written by the connection's loop and read,
    // under the registry's lock, when room is needed; the rest belongs to the registry's lock.
    class Entry {
    public:
        Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        // The request head has arrived, or the body is complete: no longer one to evict.
        void markBusy() { phase_.store(Phase::busy, std::memory_order_release); }
        // The body is arriving from startedAt on: the connection may make room should it come slowest.
        void markReceivingBody(std::chrono::steady_clock::time_point startedAt) {
            bodyStartedAt_.store(startedAt.time_since_epoch().count(), std::memory_order_relaxed);
            phase_.store(Phase::receivingBody, std::memory_order_release);
        }
        // How much of the body has arrived.
        void setReceivedBytes(std::uint64_t bytes) { receivedBytes_.store(bytes, std::memory_order_relaxed); }

    private:
        friend class LocalHTTPServerConnectionRegistry;
        enum class Phase : std::uint8_t { waitingForHead, receivingBody, busy };

        std::atomic<Phase> phase_{Phase::waitingForHead};
        std::atomic<std::chrono::steady_clock::rep> bodyStartedAt_{0};
        std::atomic<std::uint64_t> receivedBytes_{0};
        // The registry's, under its lock.
        std::chrono::steady_clock::time_point admittedAt_;
        std::string client_;
        std::function<void()> evict_;
        Entry* older_ = nullptr;
        Entry* newer_ = nullptr;
        bool linked_ = false;
    };

    // How long a connection has been admitted before it may be closed to make room.
    static constexpr std::chrono::seconds minimumAgeToEvict{1};

    // What admit decided.
    enum class Admission { admitted, admittedByEviction, refusedForClient, refusedForServer };

    // now reads the time for the ages of connections.
    explicit LocalHTTPServerConnectionRegistry(Limits limits, MonotonicClock now = systemMonotonicClock())
        : limits_(limits), now_(std::move(now)) {}
    LocalHTTPServerConnectionRegistry(const LocalHTTPServerConnectionRegistry&) = delete;
    LocalHTTPServerConnectionRegistry& operator=(const LocalHTTPServerConnectionRegistry&) = delete;

    // Counts a new connection of client through its entry, not yet admitted. On admission evict is
    // kept to close it should it be chosen to make room; it is called at most once, on the thread
    // that admits the newcomer, and must only hand the close to the connection's own loop.
    Admission admit(const std::string& client, std::function<void()> evict, Entry& entry) ZEPHRIN_EXCLUDES(mutex_);

    // The connection has closed; an entry already evicted, or never admitted, is left alone.
    void remove(Entry& entry) ZEPHRIN_EXCLUDES(mutex_);

    std::size_t connectionCount() const ZEPHRIN_EXCLUDES(mutex_);

private:
    // The connection to close for a newcomer at the server's limit, among those admitted at least
    // minimumAgeToEvict before now: the oldest without a head, else the slowest body; nullptr when
    // there is none. A walk over the connections, taken only at the limit.
    Entry* connectionToEvictLocked(std::chrono::steady_clock::time_point now) const ZEPHRIN_REQUIRES(mutex_);
    // Unlinks the entry and drops its client's count.
    void eraseLocked(Entry& entry) ZEPHRIN_REQUIRES(mutex_);

    const Limits limits_;
    const MonotonicClock now_;
    mutable Mutex mutex_;
    // The admitted connections, oldest first.
    Entry* oldest_ ZEPHRIN_GUARDED_BY(mutex_) = nullptr;
    Entry* newest_ ZEPHRIN_GUARDED_BY(mutex_) = nullptr;
    std::size_t count_ ZEPHRIN_GUARDED_BY(mutex_) = 0;
    std::unordered_map<std::string, std::size_t> perClient_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
