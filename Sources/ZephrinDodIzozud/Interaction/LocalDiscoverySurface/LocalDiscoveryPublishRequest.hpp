// What one publication of the bridge on the local network advertises: the helper identifier, the
// printable queues in order, the API port and what the bridge tells phones about itself. Plain
// values with field-wise equality (printer lists compare in order); safe to copy across threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephrin {

// One printable print queue as its advertisement needs it.
struct LocalDiscoveryPrinterIdentity {
    std::string queueName;
    std::string displayName;
    std::string modelName;

    friend bool operator==(const LocalDiscoveryPrinterIdentity&, const LocalDiscoveryPrinterIdentity&) = default;
};

struct LocalDiscoveryCapabilities {
    std::string discoverySchemaVersion;
    std::string statusSchemaVersion;
    bool supportsRecoverablePause = false;
    std::string authMode;
    bool pairingEndpointAvailable = false;

    friend bool operator==(const LocalDiscoveryCapabilities&, const LocalDiscoveryCapabilities&) = default;
};

struct LocalDiscoveryPublishRequest {
    std::string helperID;
    std::vector<LocalDiscoveryPrinterIdentity> printers;   // possibly empty
    std::uint16_t port = 0;
    LocalDiscoveryCapabilities capabilities;

    friend bool operator==(const LocalDiscoveryPublishRequest&, const LocalDiscoveryPublishRequest&) = default;
};

} // namespace zephrin
