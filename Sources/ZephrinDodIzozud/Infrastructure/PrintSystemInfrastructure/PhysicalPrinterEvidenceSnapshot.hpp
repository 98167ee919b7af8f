// The evidence of one scan that printers are physically present: the device addresses CUPS detects
// (or its refusal to list them), the Bonjour printer services seen and the socket endpoints that
// answered. A plain value; safe to
// copy and to read from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ZephrinBridgeCore/Printer/BridgeDNSSDServiceIdentity.hpp"
#include "ZephrinBridgeCore/Printer/BridgeSocketEndpoint.hpp"

namespace zephrin {

struct PhysicalPrinterEvidenceSnapshot {
    std::vector<std::string> availableDeviceURIs;   // lpinfo's order, duplicates kept
    std::unordered_set<BridgeDNSSDServiceIdentity> bonjourServices;
    std::unordered_set<BridgeSocketEndpoint> reachableSocketEndpoints;
    // The scheduler refused the device listing to this user (as Debian's policy does outside its
    // admin group), so local printers cannot show up in it.
    bool deviceListingRefused = false;

    // True when the scan supports the device address: a matching lpinfo address, its DNS-SD service
    // seen, a reachable endpoint that likely belongs to that service, or its own socket endpoint
    // reachable. When the listing was refused, a local device address (usb, parallel, serial, scsi,
    // a driver's "+usb" scheme, HP's usb and parallel addresses) counts as present unless the queue's
    // printer-state-reasons report it offline ("offline-report", "connecting-to-device"); network
    // addresses keep their rules. False for an absent or blank address.
    bool hasEvidence(std::optional<std::string_view> deviceURI, const std::vector<std::string>& printerStateReasons = {}) const;
};

} // namespace zephrin
