#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PhysicalPrinterEvidenceSnapshot.hpp"

#include <algorithm>

#include "ZephrinBridgeCore/Printer/BridgePrinterDeviceMatcher.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin {

bool PhysicalPrinterEvidenceSnapshot::hasEvidence(std::optional<std::string_view> deviceURI) const {
    if (!deviceURI || isBlank(*deviceURI)) return false;
    const std::string_view address = *deviceURI;
    if (std::any_of(availableDeviceURIs.begin(), availableDeviceURIs.end(),
                    [&](const std::string& live) { return BridgePrinterDeviceMatcher::liveDeviceURIsMatch(live, address); }))
        return true;
    if (const auto service = BridgePrinterDeviceMatcher::dnssdServiceIdentity(address)) {
        if (bonjourServices.contains(*service)) return true;
        if (std::any_of(reachableSocketEndpoints.begin(), reachableSocketEndpoints.end(), [&](const BridgeSocketEndpoint& endpoint) {
                return BridgePrinterDeviceMatcher::socketEndpointLikelyMatches(endpoint, *service);
            }))
            return true;
    }
    const auto endpoint = BridgePrinterDeviceMatcher::socketEndpoint(address);
    return endpoint && reachableSocketEndpoints.contains(*endpoint);
}

} // namespace zephrin
