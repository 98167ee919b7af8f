#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerConnectionRegistry.hpp"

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
            if (idle_.empty()) return Admission::refusedForServer;
            const auto oldest = connections_.find(*idle_.begin());
            evicted = std::move(oldest->second.evict);
            eraseLocked(oldest);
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
    const auto connection = connections_.find(ticket);
    if (connection == connections_.end()) return;
    idle_.erase(ticket);
    connection->second.evict = nullptr;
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
    const auto clientCount = perClient_.find(connection->second.client);
    if (clientCount != perClient_.end() && --clientCount->second == 0) perClient_.erase(clientCount);
    connections_.erase(connection);
}

} // namespace zephrin
