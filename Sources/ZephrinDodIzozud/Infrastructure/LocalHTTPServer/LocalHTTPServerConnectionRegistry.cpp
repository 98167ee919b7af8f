#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerConnectionRegistry.hpp"

#include <algorithm>

namespace zephrin {

LocalHTTPServerConnectionRegistry::Admission LocalHTTPServerConnectionRegistry::admit(const std::string& client,
                                                                                      std::function<void()> evict,
                                                                                      std::uint64_t& ticket) {
    std::function<void()> evicted;
    Admission admission = Admission::admitted;
    {
        MutexLock lock(mutex_);
        const auto clientCount = perClient_.find(client);
        if (clientCount != perClient_.end() && clientCount->second >= limits_.maximumConnectionsPerClient)
            return Admission::refusedForClient;
        if (limits_.maximumConnectionsPerClient == 0) return Admission::refusedForClient;
        if (connections_.size() >= limits_.maximumConnections) {
            const auto chosen = connectionToEvictLocked(std::chrono::steady_clock::now());
            if (chosen == connections_.end()) return Admission::refusedForServer;
            evicted = std::move(chosen->second.evict);
            eraseLocked(chosen);
            admission = Admission::admittedByEviction;
        }
        ticket = nextTicket_++;
        connections_.emplace(ticket, Connection{client, std::move(evict)});
        idle_.insert(ticket);
        ++perClient_[client];
    }
    if (evicted) evicted();
    return admission;
}

void LocalHTTPServerConnectionRegistry::markBusy(std::uint64_t ticket) {
    MutexLock lock(mutex_);
    idle_.erase(ticket);
    receiving_.erase(ticket);
}

void LocalHTTPServerConnectionRegistry::markReceivingBody(std::uint64_t ticket, std::shared_ptr<const BodyProgress> progress) {
    MutexLock lock(mutex_);
    if (!connections_.contains(ticket)) return;
    idle_.erase(ticket);
    receiving_.insert_or_assign(ticket, std::move(progress));
}

std::map<std::uint64_t, LocalHTTPServerConnectionRegistry::Connection>::iterator
LocalHTTPServerConnectionRegistry::connectionToEvictLocked(std::chrono::steady_clock::time_point now) {
    if (!idle_.empty()) return connections_.find(*idle_.begin());
    // Bytes per second since the head, with a start's credit so that a body that has only just begun
    // is not taken for a starved one; the lowest goes, the oldest of equals first.
    constexpr double creditBytes = 64.0 * 1024;
    constexpr double creditSeconds = 1.0;
    auto slowest = receiving_.end();
    double slowestRate = 0;
    for (auto body = receiving_.begin(); body != receiving_.end(); ++body) {
        const double seconds = std::chrono::duration<double>(now - body->second->startedAt).count();
        const double received = static_cast<double>(body->second->receivedBytes.load(std::memory_order_relaxed));
        const double rate = (received + creditBytes) / (std::max(seconds, 0.0) + creditSeconds);
        if (slowest == receiving_.end() || rate < slowestRate) {
            slowest = body;
            slowestRate = rate;
        }
    }
    return slowest == receiving_.end() ? connections_.end() : connections_.find(slowest->first);
}

void LocalHTTPServerConnectionRegistry::remove(std::uint64_t ticket) {
    MutexLock lock(mutex_);
    const auto connection = connections_.find(ticket);
    if (connection != connections_.end()) eraseLocked(connection);
}

std::size_t LocalHTTPServerConnectionRegistry::connectionCount() const {
    MutexLock lock(mutex_);
    return connections_.size();
}

void LocalHTTPServerConnectionRegistry::eraseLocked(std::map<std::uint64_t, Connection>::iterator connection) {
    idle_.erase(connection->first);
    receiving_.erase(connection->first);
    const auto clientCount = perClient_.find(connection->second.client);
    if (clientCount != perClient_.end() && --clientCount->second == 0) perClient_.erase(clientCount);
    connections_.erase(connection);
}

} // namespace zephrin
