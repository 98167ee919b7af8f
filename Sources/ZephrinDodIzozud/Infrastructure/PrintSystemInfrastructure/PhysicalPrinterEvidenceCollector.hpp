// Gathers, in one blocking scan, the evidence that the printers behind given device addresses are
// physically present: TCP probes of their socket endpoints, the lpinfo device list and a Bonjour
// browse. An immutable value, copied freely; safe to use from several threads at once.
#pragma once

#include <string>
#include <vector>

#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BonjourPrinterDiscovery.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PhysicalPrinterEvidenceScanBudget.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PhysicalPrinterEvidenceSnapshot.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueAvailabilityChecker.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

namespace zephrin {

class PhysicalPrinterEvidenceCollector {
public:
    PhysicalPrinterEvidenceCollector(QueueAvailabilityChecker availabilityChecker, BonjourPrinterDiscovery bonjourDiscovery,
                                     PhysicalPrinterEvidenceScanBudget budget, InfrastructureSupport support);

    // The collector the service uses everywhere: the standard budget, the real lpinfo with the
    // process-wide cache, and Bonjour browsing of the printer service types for 1.8 seconds.
    static PhysicalPrinterEvidenceCollector standard(const InfrastructureSupport& support);

    // Probes the socket endpoint candidates of every address (repeats included), all at the same
    // time and each within its own time-out, while it reads the lpinfo list and browses Bonjour;
    // records printerEvidenceScanCompleted and returns the evidence. Never fails.
    PhysicalPrinterEvidenceSnapshot captureSnapshot(const std::vector<std::string>& deviceURIs) const;

private:
    QueueAvailabilityChecker availabilityChecker_;
    BonjourPrinterDiscovery bonjourDiscovery_;
    PhysicalPrinterEvidenceScanBudget budget_;
    InfrastructureSupport support_;
};

} // namespace zephrin
