/*
 * Builds the collector from a queue-availability checker, a Bonjour browser, a time budget and the
 * event sink, and runs one scan that turns device addresses into a
 * PhysicalPrinterEvidenceSnapshot. The scan first expands every address into its socket endpoint
 * candidates. It then runs the TCP probes, the lpinfo listing and the Bonjour browse as three
 * steps through concurrentlyMapped, each writing only its own local or snapshot field. Once
 * concurrentlyMapped returns, it copies the listing into the snapshot and records one completion
 * event with the counts and the two time-outs.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PhysicalPrinterEvidenceCollector.hpp"

#include <cstdio>
#include <functional>

#include "ZephrinBridgeCore/Printer/BridgePrinterDeviceMatcher.hpp"
#include "ZephrinBridgeShared/Support/ConcurrentMap.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/SocketPrinterProbe.hpp"

namespace zephrin {
namespace {

// Seconds with two decimal places (1.8 gives "1.80").
std::string formattedSeconds(double seconds) {
    // snprintf cuts a longer result to fit the 64 bytes and always ends it with a null, so the
    // buffer cannot overflow.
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
    // One budget value feeds the checker (lpinfo time-out and refresh interval) and the collector
    // (probe time-out and the reported Bonjour time-out); the browser itself gets
    // BonjourPrinterDiscovery::standardTimeout.
    const PhysicalPrinterEvidenceScanBudget budget;
    return PhysicalPrinterEvidenceCollector(QueueAvailabilityChecker(budget, support),
                                            BonjourPrinterDiscovery(BonjourPrinterDiscovery::printerServiceTypes(),
                                                                    BonjourPrinterDiscovery::standardTimeout),
                                            budget, support);
}

PhysicalPrinterEvidenceSnapshot PhysicalPrinterEvidenceCollector::captureSnapshot(const std::vector<std::string>& deviceURIs) const {
    // Candidates are flattened in address order with repeats kept, so index i of the probe results
    // lines up with candidates[i].
    std::vector<BridgeSocketEndpoint> candidates;
    for (const std::string& deviceURI : deviceURIs)
        for (BridgeSocketEndpoint& candidate : BridgePrinterDeviceMatcher::socketEndpointCandidates(deviceURI))
            candidates.push_back(std::move(candidate));

    // The probes, the device listing and the browse wait on different things, so they wait together:
    // the scan lasts as long as its longest step, and ten silent printers cost one probe time-out.
    PhysicalPrinterEvidenceSnapshot snapshot;
    // The steps capture by reference and each writes a different object (this listing,
    // reachableSocketEndpoints, bonjourServices), so they need no lock; the listing is read only
    // after all steps have returned.
    QueueAvailabilityCache::Entry listing;
    const std::vector<std::function<void()>> steps{
        [&] {
            // One flag per candidate, in candidate order; only endpoints whose flag is true enter
            // the set, so repeated candidates collapse into one entry.
            const std::vector<bool> reachable = SocketPrinterProbe::canConnectAll(candidates, budget_.socketProbeTimeout);
            for (std::size_t index = 0; index < candidates.size(); ++index)
                if (reachable[index]) snapshot.reachableSocketEndpoints.insert(candidates[index]);
        },
        [&] { listing = availabilityChecker_.deviceListing(); },
        [&] { snapshot.bonjourServices = bonjourDiscovery_.discover(); },
    };
    // The mapped results are all true and discarded; the mapping serves only to run the three
    // steps in parallel and wait for them.
    concurrentlyMapped(steps, [](const std::function<void()>& step) {
        step();
        return true;
    });
    snapshot.availableDeviceURIs = std::move(listing.deviceURIs);
    // Copied along with the addresses so a caller can tell an empty list caused by refusal from
    // one where no device was found.
    snapshot.deviceListingRefused = listing.listingRefused;
    // deviceURIInputs counts the given addresses with repeats, while reachableSocketEndpoints
    // counts distinct endpoints.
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
