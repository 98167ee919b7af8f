/*
 * Implements the diagnostics record. json turns one recorded event into an ordered JSON object.
 * recordPublicationEvent stamps each event, appends it and trims the oldest under the mutex. The
 * remaining methods swap in or copy out the two lists under that same mutex. Readers always get
 * copies, so they iterate without holding the lock.
 */
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryDiagnostics.hpp"

#include <algorithm>

#include "ZephrinBridgeShared/Support/ISO8601.hpp"

namespace zephrin {

// ordered_json keeps insertion order, so keys come out in this fixed order. serviceCount is always
// written, even when 0, while each optional field appears only when set.
nlohmann::ordered_json LocalDiscoveryDiagnosticEvent::json() const {
    nlohmann::ordered_json object;
    object["name"] = name;
    object["occurredAt"] = formatISO8601WithMilliseconds(occurredAt);
    if (serviceName) object["serviceName"] = *serviceName;
    if (serviceType) object["serviceType"] = *serviceType;
    object["serviceCount"] = serviceCount;
    if (port) object["port"] = *port;
    if (reasonCode) object["reasonCode"] = *reasonCode;
    if (message) object["message"] = *message;
    return object;
}

LocalDiscoveryDiagnostics::LocalDiscoveryDiagnostics(LocalDiscoveryConfiguration configuration, WallClock clock)
    : configuration_(std::move(configuration)), clock_(std::move(clock)) {}

void LocalDiscoveryDiagnostics::recordPublicationEvent(const LocalDiscoveryPublicationEvent& event) {
    // The timestamp comes from the injected clock at the moment of recording, not from the event.
    LocalDiscoveryDiagnosticEvent recorded{std::string(rawValue(event.name)), clock_(), event.serviceName, event.serviceType,
                                           event.serviceCount, event.port, event.reasonCode, event.message};
    // The limit is computed before locking. A negative configured limit clamps to 0, so each new
    // event is pushed and then popped at once. With a limit of 50, the 51st event drops the
    // oldest.
    const std::size_t limit = static_cast<std::size_t>(std::max(configuration_.maxRecentDiagnosticEvents, 0));
    MutexLock lock(mutex_);
    recentEvents_.push_back(std::move(recorded));
    while (recentEvents_.size() > limit) recentEvents_.pop_front();
}

void LocalDiscoveryDiagnostics::setLatestAdvertisements(std::vector<LocalDiscoveryServiceAdvertisement> advertisements) {
    MutexLock lock(mutex_);
    latestAdvertisements_ = std::move(advertisements);
}

std::vector<LocalDiscoveryServiceAdvertisement> LocalDiscoveryDiagnostics::latestAdvertisements() const {
    MutexLock lock(mutex_);
    return latestAdvertisements_;
}

// A snapshot copied from the deque under the lock, oldest first.
std::vector<LocalDiscoveryDiagnosticEvent> LocalDiscoveryDiagnostics::recentEvents() const {
    MutexLock lock(mutex_);
    return {recentEvents_.begin(), recentEvents_.end()};
}

} // namespace zephrin
