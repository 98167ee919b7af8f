/*
 * Implements the adapter over the CUPS queries, the evidence collector and the event recorder. The
 * physical scan gathers the device addresses of the given queues and hands them to the collector
 * in a single call. The state evidence asks for one queue's attributes and reads its reasons and
 * states from them. A failed request is recorded as a warning and gives no evidence instead of an
 * exception.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSQueueEvidenceAdapter.hpp"

#include <exception>

#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolverEvidenceParser.hpp"

namespace zephrin {

// Delegates to the queue resolver's parser, so evidence and resolution read an attribute by the
// same rule.
std::vector<std::string> CUPSQueueEvidenceParser::ippAttributeValues(std::string_view named, const nlohmann::json& from) {
    return QueueResolverEvidenceParser::attributeValues(named, from);
}

CUPSQueueEvidenceAdapter::CUPSQueueEvidenceAdapter(CUPSQueueQueries cupsClient, PhysicalPrinterEvidenceCollector physicalEvidenceCollector,
                                                   InfrastructureSupport support)
    : cupsClient_(std::move(cupsClient)), physicalEvidenceCollector_(std::move(physicalEvidenceCollector)), support_(std::move(support)) {}

PhysicalPrinterEvidenceSnapshot CUPSQueueEvidenceAdapter::physicalEvidenceSnapshot(const std::vector<BridgeQueue>& queues) const {
    std::vector<std::string> deviceURIs;
    // A queue without a device address is left out, so the list can be shorter than queues; an
    // empty address is kept.
    for (const BridgeQueue& queue : queues)
        if (queue.deviceURI) deviceURIs.push_back(*queue.deviceURI);
    return physicalEvidenceCollector_.captureSnapshot(deviceURIs);
}

std::optional<IPPPrinterStateEvidence> CUPSQueueEvidenceAdapter::ippPrinterStateEvidence(const std::string& queueName,
                                                                                         bool hasPhysicalEvidence) const {
    nlohmann::json attributes;
    try {
        attributes = cupsClient_.printerAttributes(queueName);
    } catch (const std::exception& error) {
        support_.record(InfrastructureEventName::cupsQueueDiscoveryFailed, InfrastructureEventCategory::cups,
                        InfrastructureEventSeverity::warning,
                        {{"operation", "printerAttributes"}, {"reason", error.what()}, {"queue", queueName}});
        return std::nullopt;
    }
    return IPPPrinterStateEvidence{CUPSQueueEvidenceParser::ippAttributeValues("printer-state-reasons", attributes),
                                   CUPSQueueEvidenceParser::ippAttributeValues("printer-state", attributes), hasPhysicalEvidence};
}

} // namespace zephrin
