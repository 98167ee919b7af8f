// Browses the local network's printer services over DNS-SD through the Avahi daemon for a fixed
// time and returns every service instance seen. Immutable after construction; each browse makes its
// own client, poll thread and result set, so one instance serves concurrent callers.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ZephrinBridgeCore/Printer/BridgeDNSSDServiceIdentity.hpp"

namespace zephrin {

// What one browse saw, and why browsing failed when it did (no Avahi daemon, a browser error); the
// services seen before a failure are kept.
struct BonjourBrowseOutcome {
    std::unordered_set<BridgeDNSSDServiceIdentity> services;
    std::optional<std::string> failure;
};

class BonjourPrinterDiscovery {
public:
    // The printer service types browsed by the service, in order.
    static const std::vector<std::string>& printerServiceTypes();
    // How long the service browses, in seconds.
    static constexpr double standardTimeout = 1.8;

    // Requires: timeout is finite and not negative.
    BonjourPrinterDiscovery(std::vector<std::string> serviceTypes, double timeout);

    // The services of the given types seen in the domain "local." within the time-out; services
    // are only added, so one that disappears during the browse still counts. Empty or partial when
    // browsing fails. Blocks for the time-out (at once when no Avahi daemon can be reached).
    std::unordered_set<BridgeDNSSDServiceIdentity> discover() const;

    // discover with the reason of a failure.
    BonjourBrowseOutcome browse() const;

    const std::vector<std::string>& serviceTypes() const { return serviceTypes_; }
    double timeout() const { return timeout_; }

private:
    std::vector<std::string> serviceTypes_;
    double timeout_;
};

} // namespace zephrin
