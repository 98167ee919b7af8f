// Turns a publish request into the DNS-SD services the bridge advertises: one service per
// printable queue, or the helper service alone when there is none, so the bridge is always found.
// Names put on the wire are cleaned (no control characters, single spaces); service names keep to
// the configured UTF-8 byte limit and TXT values to theirs, both cut between characters; printers
// that share a display name are told apart by a suffix from their queue names. Immutable and pure;
// safe from any thread.
#pragma once

#include <string_view>
#include <vector>

#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryConfiguration.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryPublishRequest.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryServiceAdvertisement.hpp"

namespace zephrin {

class LocalDiscoveryBonjourMapper {
public:
    // The helper service's name (never cut) and TXT model.
    static constexpr std::string_view helperServiceName = "Lumeko助手";
    static constexpr std::string_view helperModelName = "Zephrin Mac Helper";

    explicit LocalDiscoveryBonjourMapper(LocalDiscoveryConfiguration configuration);

    // The advertisements of request, in its printers' order; never empty. Throws
    // LocalDiscoveryError::invalidAdvertisement when the helper identifier or a queue name is empty
    // once cleaned (no list is returned then).
    std::vector<LocalDiscoveryServiceAdvertisement> advertisements(const LocalDiscoveryPublishRequest& request) const;

    const LocalDiscoveryConfiguration& configuration() const { return configuration_; }

private:
    LocalDiscoveryConfiguration configuration_;
};

} // namespace zephrin
