// The infrastructure side of queue inspection: the physical-printer evidence of a list of queues in
// one scan, and one queue's printer state and reasons from CUPS. Immutable after construction; one
// instance serves concurrent callers (the lpinfo cache and the client's rate limiter lock themselves).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeQueue.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSQueueQueries.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/IPPPrinterStateEvidence.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PhysicalPrinterEvidenceCollector.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

namespace zephrin {

namespace CUPSQueueEvidenceParser {
// One IPP attribute as a list of texts, by the rule of queue resolution: none for a missing
// attribute, "no-value" left out, numbers in plain decimal.
std::vector<std::string> ippAttributeValues(std::string_view named, const nlohmann::json& from);
} // namespace CUPSQueueEvidenceParser

class CUPSQueueEvidenceAdapter {
public:
    CUPSQueueEvidenceAdapter(CUPSQueueQueries cupsClient, PhysicalPrinterEvidenceCollector physicalEvidenceCollector,
                             InfrastructureSupport support);

    // The evidence scan over the device addresses of the queues that have one (blank ones
    // included), in the queues' order. Blocks for the scan; never fails.
    PhysicalPrinterEvidenceSnapshot physicalEvidenceSnapshot(const std::vector<BridgeQueue>& queues) const;

    // The queue's printer-state reasons and states from CUPS; none when the request fails, which
    // is recorded as cupsQueueDiscoveryFailed.
    std::optional<IPPPrinterStateEvidence> ippPrinterStateEvidence(const std::string& queueName, bool hasPhysicalEvidence) const;

    const PhysicalPrinterEvidenceCollector& physicalEvidenceCollector() const { return physicalEvidenceCollector_; }

private:
    CUPSQueueQueries cupsClient_;
    PhysicalPrinterEvidenceCollector physicalEvidenceCollector_;
    InfrastructureSupport support_;
};

} // namespace zephrin
