#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PhysicalPrinterEvidenceCollector.hpp"

#include <cstdio>

#include "ZephrinBridgeCore/Printer/BridgePrinterDeviceMatcher.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/SocketPrinterProbe.hpp"

namespace zephrin {
namespace {

// Seconds with two decimal places (1.8 gives "1.80").
std::string formattedSeconds(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", seconds);
    return buffer;
}

} // namespace

PhysicalPrinterEvidenceCollector::PhysicalPrinterEvidenceCollector(QueueAvailabilityChecker availabilityChecker,
                                                                   BonjourPrinterDiscovery bonjourDiscovery,
                                                                   PhysicalPrinterEvidenceScanBudget budget, InfrastructureSupport support)
    : availabilityChecker_(std::move(availabilityChecker)), bonjourDiscovery_(std::move(bonjourDiscovery)), budget_(budget),
      support_(std::move(support)) {}

PhysicalPrinterEvidenceCollector PhysicalPrinterEvidenceCollector::standard(const InfrastructureSupport& support) {
    const PhysicalPrinterEvidenceScanBudget budget;
    return PhysicalPrinterEvidenceCollector(QueueAvailabilityChecker(budget, support),
                                            BonjourPrinterDiscovery(BonjourPrinterDiscovery::printerServiceTypes(),
                                                                    BonjourPrinterDiscovery::standardTimeout),
                                            budget, support);
}

PhysicalPrinterEvidenceSnapshot PhysicalPrinterEvidenceCollector::captureSnapshot(const std::vector<std::string>& deviceURIs) const {
    PhysicalPrinterEvidenceSnapshot snapshot;
    for (const std::string& deviceURI : deviceURIs)
        for (const BridgeSocketEndpoint& candidate : BridgePrinterDeviceMatcher::socketEndpointCandidates(deviceURI))
            if (SocketPrinterProbe::canConnect(candidate, budget_.socketProbeTimeout)) snapshot.reachableSocketEndpoints.insert(candidate);
    QueueAvailabilityCache::Entry listing = availabilityChecker_.deviceListing();
    snapshot.availableDeviceURIs = std::move(listing.deviceURIs);
    snapshot.deviceListingRefused = listing.listingRefused;
    snapshot.bonjourServices = bonjourDiscovery_.discover();
    support_.record(InfrastructureEventName::printerEvidenceScanCompleted, InfrastructureEventCategory::printerEvidence,
                    InfrastructureEventSeverity::info,
                    {{"deviceURIInputs", std::to_string(deviceURIs.size())},
                     {"availableDeviceURIs", std::to_string(snapshot.availableDeviceURIs.size())},
                     {"bonjourServices", std::to_string(snapshot.bonjourServices.size())},
                     {"reachableSocketEndpoints", std::to_string(snapshot.reachableSocketEndpoints.size())},
                     {"bonjourTimeout", formattedSeconds(budget_.bonjourTimeout)},
                     {"socketTimeout", formattedSeconds(budget_.socketProbeTimeout)}});
    return snapshot;
}

} // namespace zephrin
