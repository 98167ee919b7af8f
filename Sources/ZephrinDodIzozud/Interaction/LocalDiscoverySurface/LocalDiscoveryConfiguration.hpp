// The settings of the local discovery module: the names it advertises under, the versions it
// announces and the limits it keeps (byte limits count UTF-8 bytes, not characters). A plain value;
// safe to copy across threads.
#pragma once

#include <string>

namespace zephrin {

struct LocalDiscoveryConfiguration {
    std::string moduleName;
    std::string serviceDomain;
    std::string serviceType;
    std::string bridgeVersion;
    std::string discoverySchemaVersion;
    std::string statusSchemaVersion;
    std::string authMode;
    bool pairingEndpointAvailable = true;
    int maxServiceNameUTF8Bytes = 63;
    int maxTXTValueUTF8Bytes = 255;
    int maxRecentDiagnosticEvents = 50;

    friend bool operator==(const LocalDiscoveryConfiguration&, const LocalDiscoveryConfiguration&) = default;
};

} // namespace zephrin
