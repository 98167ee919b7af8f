/*
 * Implements hasEvidence by checking the snapshot's sources in a fixed order and answering true at
 * the first one that supports the address. Two local helpers decide whether an address names a
 * locally attached printer and whether the queue's state reasons say it is unreachable; both
 * matter only when the device listing was refused.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PhysicalPrinterEvidenceSnapshot.hpp"

#include <algorithm>

#include "ZephrinBridgeCore/Printer/BridgePrinterDeviceMatcher.hpp"
#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin {
namespace {

// True for the address of a printer attached to this computer: the "direct" backends of CUPS (usb,
// parallel, serial, scsi), a driver's own USB backend ("gutenprint53+usb") and HP's usb and parallel
// addresses ("hp:/usb/...").
bool isLocalDeviceAddress(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = asciiLowercased(address.substr(0, colon));
    if (scheme == "usb" || scheme == "parallel" || scheme == "serial" || scheme == "scsi" || scheme.ends_with("+usb")) return true;
    const std::string_view path = address.substr(colon + 1);
    // For "hp:/usb/DeskJet?serial=1" the path is "/usb/DeskJet?serial=1", so it is local; an
    // "hp:/net/..." address is not.
    return (scheme == "hp" || scheme == "hpfax") && (path.starts_with("/usb/") || path.starts_with("/par/"));
}

// True when a reason says CUPS cannot reach the printer.
bool reportsOffline(const std::vector<std::string>& printerStateReasons) {
    return std::any_of(printerStateReasons.begin(), printerStateReasons.end(), [](const std::string& reason) {
        // A substring match, so a reason carrying a suffix such as "offline-report-warning" still
        // counts.
        return reason.find("offline-report") != std::string::npos || reason.find("connecting-to-device") != std::string::npos;
    });
}

} // namespace

bool PhysicalPrinterEvidenceSnapshot::hasEvidence(std::optional<std::string_view> deviceURI,
                                                  const std::vector<std::string>& printerStateReasons) const {
    if (!deviceURI || isBlank(*deviceURI)) return false;
    const std::string_view address = *deviceURI;
    // Checked first because, with no lpinfo list, a local printer has no other source of evidence;
    // network addresses fall through to the rules below.
    if (deviceListingRefused && isLocalDeviceAddress(address) && !reportsOffline(printerStateReasons)) return true;
    if (std::any_of(availableDeviceURIs.begin(), availableDeviceURIs.end(),
                    [&](const std::string& live) { return BridgePrinterDeviceMatcher::liveDeviceURIsMatch(live, address); }))
        return true;
    // Only an address that names a DNS-SD service gets these two checks: the service itself seen
    // in the browse, or any answering endpoint that likely belongs to it.
    if (const auto service = BridgePrinterDeviceMatcher::dnssdServiceIdentity(address)) {
        if (bonjourServices.contains(*service)) return true;
        if (std::any_of(reachableSocketEndpoints.begin(), reachableSocketEndpoints.end(), [&](const BridgeSocketEndpoint& endpoint) {
                return BridgePrinterDeviceMatcher::socketEndpointLikelyMatches(endpoint, *service);
            }))
            return true;
    }
    // Last, the address's own host and port; an address with no socket endpoint yields none and so
    // false.
    const auto endpoint = BridgePrinterDeviceMatcher::socketEndpoint(address);
    return endpoint && reachableSocketEndpoints.contains(*endpoint);
}

} // namespace zephrin
