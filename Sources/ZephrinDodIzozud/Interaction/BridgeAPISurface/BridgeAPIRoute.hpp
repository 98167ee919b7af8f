// A parsed request of the bridge API: the route's key and, for six routes, what the query gave.
// Plain values; safe to copy and share.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityIntent.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRouteKey.hpp"

#include <optional>
#include <string>
#include <variant>

namespace zephrin {

// The payload of qualityCapability.
struct BridgeAPIQualityCapabilityRoute {
    std::string queueName;  // trimmed; never blank
    bool forceRefresh = false;
    bool includeOptions = false;
    std::optional<PrintQualityIntent> intent;

    friend bool operator==(const BridgeAPIQualityCapabilityRoute&, const BridgeAPIQualityCapabilityRoute&) = default;
};

// The payload of jobStatus and jobCancel: both values as sent, never empty.
struct BridgeAPIJobRouteIdentifiers {
    std::string queueName;
    std::string jobID;

    friend bool operator==(const BridgeAPIJobRouteIdentifiers&, const BridgeAPIJobRouteIdentifiers&) = default;
};

// The query value of localPrinterCapabilityRefresh ("queue") or localPairingRemoveDevice
// ("deviceID"), unchanged; none when the query has no such item.
struct BridgeAPIOptionalQueryValue {
    std::optional<std::string> value;

    friend bool operator==(const BridgeAPIOptionalQueryValue&, const BridgeAPIOptionalQueryValue&) = default;
};

// The payload of localPairingStatus.
struct BridgeAPILocalPairingStatusRoute {
    bool loadDevices = false;

    friend bool operator==(const BridgeAPILocalPairingStatusRoute&, const BridgeAPILocalPairingStatusRoute&) = default;
};

struct BridgeAPIRoute {
    using Payload = std::variant<std::monostate, BridgeAPIOptionalQueryValue, BridgeAPILocalPairingStatusRoute,
                                 BridgeAPIQualityCapabilityRoute, BridgeAPIJobRouteIdentifiers>;

    // Requires: never unparsed; the payload is the one of the key (monostate for the twenty routes
    // without one).
    BridgeAPIRouteKey key = BridgeAPIRouteKey::notFound;
    Payload payload;

    friend bool operator==(const BridgeAPIRoute&, const BridgeAPIRoute&) = default;
};

} // namespace zephrin
