// The open connections of one server, counted per client address and in all, so that no client can
// take every connection: a new connection beyond its client's limit is refused; one beyond the
// server's limit closes the oldest connection still waiting for its request head (the cheapest to
// lose and the likeliest to be an attacker's), else the connection whose body has come slowest for
// the time it has had (a trickled body holds a slot as long as it can), and is refused only when
// every connection is busy with a complete request. Safe to share across threads: one lock, held for
// each whole call; eviction callbacks run after it is released.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace zephrin {

class LocalHTTPServerConnectionRegistry {
public:
    struct Limits {
        std::size_t maximumConnections = 0;
        std::size_t maximumConnectionsPerClient = 0;
    };

    // How far a connection's body has come: written by the connection's loop, read when room is
    // needed. startedAt is set before the progress is shared and never changes.
    struct BodyProgress {
        std::chrono::steady_clock::time_point startedAt;
        std::atomic<std::uint64_t> receivedBytes{0};
    };

    // What admit decided.
    enum class Admission { admitted, admittedByEviction, refusedForClient, refusedForServer };

    explicit LocalHTTPServerConnectionRegistry(Limits limits) : limits_(limits) {}

    // Counts a new connection of client. On admission *ticket names it from then on, and evict is
    // kept to close it should it be chosen to make room; it is called at most once, on the thread
    // that admits the newcomer, and must only hand the close to the connection's own loop.
    Admission admit(const std::string& client, std::function<void()> evict, std::uint64_t& ticket) ZEPHRIN_EXCLUDES(mutex_);

    // The connection's request head has arrived, or its body is complete: it is no longer one to evict.
    void markBusy(std::uint64_t ticket) ZEPHRIN_EXCLUDES(mutex_);

    // The connection's body is arriving, as progress tells: it may make room should it come slowest.
    void markReceivingBody(std::uint64_t ticket, std::shared_ptr<const BodyProgress> progress) ZEPHRIN_EXCLUDES(mutex_);

    // The connection has closed (or was evicted); unknown tickets are ignored.
    void remove(std::uint64_t ticket) ZEPHRIN_EXCLUDES(mutex_);

    std::size_t connectionCount() const ZEPHRIN_EXCLUDES(mutex_);

private:
    struct Connection {
        std::string client;
        std::function<void()> evict;
    };

    // The connection to close for a newcomer at the server's limit: the oldest without a head, else
    // the slowest body; connections_.end() when every connection is busy.
    std::map<std::uint64_t, Connection>::iterator connectionToEvictLocked(std::chrono::steady_clock::time_point now)
        ZEPHRIN_REQUIRES(mutex_);
    // Drops the connection's entry and its client's count.
    void eraseLocked(std::map<std::uint64_t, Connection>::iterator connection) ZEPHRIN_REQUIRES(mutex_);

    const Limits limits_;
    mutable Mutex mutex_;
    std::uint64_t nextTicket_ ZEPHRIN_GUARDED_BY(mutex_) = 0;
    std::map<std::uint64_t, Connection> connections_ ZEPHRIN_GUARDED_BY(mutex_);
    // The tickets still waiting for a head; tickets grow with time, so the first is the oldest.
    std::set<std::uint64_t> idle_ ZEPHRIN_GUARDED_BY(mutex_);
    // The connections whose body is arriving, with its progress.
    std::map<std::uint64_t, std::shared_ptr<const BodyProgress>> receiving_ ZEPHRIN_GUARDED_BY(mutex_);
    std::unordered_map<std::string, std::size_t> perClient_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
