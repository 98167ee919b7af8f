/*
 * Tracks admitted connections in a doubly linked list ordered by admission and in a count per
 * client, all under mutex_. admit refuses over the client's limit. At the server's limit it asks
 * connectionToEvictLocked for a victim, unlinks it through eraseLocked, then links the newcomer at
 * the newest end. The victim's callback runs only after the lock's scope ends. remove ignores
 * entries that are no longer linked, so a connection evicted earlier can still call it when it
 * closes.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerConnectionRegistry.hpp"

#include <algorithm>

namespace zephrin {

LocalHTTPServerConnectionRegistry::Admission LocalHTTPServerConnectionRegistry::admit(const std::string& client,
                                                                                      std::function<void()> evict, Entry& entry) {
    std::function<void()> evicted;
    Admission admission = Admission::admitted;
    {
        MutexLock lock(mutex_);
        // A per-client limit of zero refuses every connection, even a client's first.
        if (limits_.maximumConnectionsPerClient == 0) return Admission::refusedForClient;
        const auto clientCount = perClient_.find(client);
        if (clientCount != perClient_.end() && clientCount->second >= limits_.maximumConnectionsPerClient)
            return Admission::refusedForClient;
        const std::chrono::steady_clock::time_point now = now_();
        if (count_ >= limits_.maximumConnections) {
            Entry* const chosen = connectionToEvictLocked(now);
            if (chosen == nullptr) return Admission::refusedForServer;
            evicted = std::move(chosen->evict_);
            eraseLocked(*chosen);
            admission = Admission::admittedByEviction;
        }
        entry.admittedAt_ = now;
        entry.client_ = client;
        entry.evict_ = std::move(evict);
        entry.older_ = newest_;
        entry.newer_ = nullptr;
        (newest_ != nullptr ? newest_->newer_ : oldest_) = &entry;
        newest_ = &entry;
        entry.linked_ = true;
        ++count_;
        // After an eviction the count found may have gone with the evicted connection's.
        if (clientCount != perClient_.end() && admission == Admission::admitted)
            ++clientCount->second;
        else
            ++perClient_[client];
    }
    // Called outside the locked block, as the header promises for eviction callbacks.
    if (evicted) evicted();
    return admission;
}

LocalHTTPServerConnectionRegistry::Entry*
LocalHTTPServerConnectionRegistry::connectionToEvictLocked(std::chrono::steady_clock::time_point now) const {
    // Bytes per second since the head, with a start's credit so that a body that has only just begun
    // is not taken for a starved one; the lowest goes, the oldest of equals first.
    constexpr double creditBytes = 64.0 * 1024;
    constexpr double creditSeconds = 1.0;
    Entry* slowest = nullptr;
    double slowestRate = 0;
    // Oldest first, so the first connection too young to go ends the walk.
    for (Entry* entry = oldest_; entry != nullptr && now - entry->admittedAt_ >= minimumAgeToEvict; entry = entry->newer_) {
        const Entry::Phase phase = entry->phase_.load(std::memory_order_acquire);
        // The walk runs oldest first, so this is the oldest headless connection, chosen ahead of
        // any body.
        if (phase == Entry::Phase::waitingForHead) return entry;
        if (phase != Entry::Phase::receivingBody) continue;
        const std::chrono::steady_clock::time_point startedAt{
            std::chrono::steady_clock::duration(entry->bodyStartedAt_.load(std::memory_order_relaxed))};
        const double seconds = std::chrono::duration<double>(now - startedAt).count();
        const double received = static_cast<double>(entry->receivedBytes_.load(std::memory_order_relaxed));
        // Example after 3 s: 0 bytes gives 65536/4 = 16384 B/s, while 1 MiB gives
        // (1048576+65536)/4 = 278528 B/s, so the first one goes.
        const double rate = (received + creditBytes) / (std::max(seconds, 0.0) + creditSeconds);
        // Strict comparison keeps the earlier, older entry when two rates are equal.
        if (slowest == nullptr || rate < slowestRate) {
            slowest = entry;
            slowestRate = rate;
        }
    }
    return slowest;
}

void LocalHTTPServerConnectionRegistry::remove(Entry& entry) {
    MutexLock lock(mutex_);
    // An entry already unlinked by eviction must not be erased twice, which would decrement count_
    // again.
    if (entry.linked_) eraseLocked(entry);
}

std::size_t LocalHTTPServerConnectionRegistry::connectionCount() const {
    MutexLock lock(mutex_);
    return count_;
}

void LocalHTTPServerConnectionRegistry::eraseLocked(Entry& entry) {
    (entry.older_ != nullptr ? entry.older_->newer_ : oldest_) = entry.newer_;
    (entry.newer_ != nullptr ? entry.newer_->older_ : newest_) = entry.older_;
    entry.older_ = entry.newer_ = nullptr;
    entry.linked_ = false;
    --count_;
    const auto clientCount = perClient_.find(entry.client_);
    // The client's key is dropped at zero, so perClient_ holds only clients with live connections.
    if (clientCount != perClient_.end() && --clientCount->second == 0) perClient_.erase(clientCount);
}

} // namespace zephrin
