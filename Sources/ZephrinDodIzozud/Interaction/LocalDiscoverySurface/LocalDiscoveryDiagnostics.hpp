// The in-memory record of local discovery: the advertisements of the last successful publication
// and the newest publication events (oldest first, at most the configured number), each stamped
// with the injected clock. Safe to share across threads: one mutex guards both lists.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryConfiguration.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryPublicationEvent.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryServiceAdvertisement.hpp"

namespace zephrin {

// One recorded publication event with the time it was recorded.
struct LocalDiscoveryDiagnosticEvent {
    std::string name;   // the event name's text form
    std::chrono::system_clock::time_point occurredAt;
    std::optional<std::string> serviceName;
    std::optional<std::string> serviceType;
    int serviceCount = 0;
    std::optional<std::uint16_t> port;
    std::optional<std::string> reasonCode;
    std::optional<std::string> message;

    // The event as a JSON object with members of the same names ("occurredAt" in ISO 8601);
    // absent optional fields are left out.
    nlohmann::ordered_json json() const;

    friend bool operator==(const LocalDiscoveryDiagnosticEvent&, const LocalDiscoveryDiagnosticEvent&) = default;
};

class LocalDiscoveryDiagnostics {
public:
    explicit LocalDiscoveryDiagnostics(LocalDiscoveryConfiguration configuration, WallClock clock = systemWallClock());
    LocalDiscoveryDiagnostics(const LocalDiscoveryDiagnostics&) = delete;
    LocalDiscoveryDiagnostics& operator=(const LocalDiscoveryDiagnostics&) = delete;

    // Appends the event stamped with the clock's time, dropping the oldest beyond the limit.
    void recordPublicationEvent(const LocalDiscoveryPublicationEvent& event) ZEPHRIN_EXCLUDES(mutex_);

    // Replaces the advertisements of the last successful publication (empty once stopped).
    void setLatestAdvertisements(std::vector<LocalDiscoveryServiceAdvertisement> advertisements) ZEPHRIN_EXCLUDES(mutex_);

    std::vector<LocalDiscoveryServiceAdvertisement> latestAdvertisements() const ZEPHRIN_EXCLUDES(mutex_);
    std::vector<LocalDiscoveryDiagnosticEvent> recentEvents() const ZEPHRIN_EXCLUDES(mutex_);

private:
    const LocalDiscoveryConfiguration configuration_;
    const WallClock clock_;
    mutable Mutex mutex_;
    std::vector<LocalDiscoveryServiceAdvertisement> latestAdvertisements_ ZEPHRIN_GUARDED_BY(mutex_);
    std::deque<LocalDiscoveryDiagnosticEvent> recentEvents_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
