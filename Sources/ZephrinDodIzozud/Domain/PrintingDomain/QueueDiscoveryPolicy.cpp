/*
 * Ranks and filters print queues for discovery. score adds penalties to a status base when the
 * device is shared or its address is missing. primaryVisibleQueueNames keeps queues with physical
 * evidence that are neither searching nor offline, and prefers those not named zephrin_.
 */
#include "ZephrinDodIzozud/Domain/PrintingDomain/QueueDiscoveryPolicy.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>

namespace zephrin::QueueDiscoveryPolicy {
namespace {

// The base score of a status: ready queues first, unreachable ones last.
int statusScore(QueueStatus status) {
    switch (status) {
    case QueueStatus::idle:
    case QueueStatus::printing: return 0;
    case QueueStatus::unknown: return 20;
    case QueueStatus::searching: return 40;
    case QueueStatus::paused: return 60;
    case QueueStatus::offline: return 80;
    }
    // Reached only for a value outside the listed cases, which then scores like unknown.
    return 20;
}

// True for queues the bridge made itself ("zephrin_" in any letter case).
bool isBridgeQueue(const std::string& name) { return lowercased(name).starts_with("zephrin_"); }

} // namespace

int score(QueueStatus status, const std::optional<std::string>& deviceURI, std::int64_t duplicateDeviceCount) {
    int total = statusScore(status);
    // For example, a paused queue that shares its device with another and has a blank device
    // address scores 60 + 10 + 20 = 90.
    if (duplicateDeviceCount >= 2) total += 10;
    if (!deviceURI || isBlank(*deviceURI)) total += 20;
    return total;
}

std::vector<std::string> primaryVisibleQueueNames(const std::vector<std::string>& queueNames,
                                                  const std::map<std::string, QueueDiscoveryPolicyEvidence>& evidenceByQueueName) {
    std::vector<std::string> kept;
    for (const std::string& name : queueNames) {
        const auto evidence = evidenceByQueueName.find(name);
        if (evidence == evidenceByQueueName.end() || !evidence->second.hasPhysicalEvidence) continue;
        if (evidence->second.status == QueueStatus::searching || evidence->second.status == QueueStatus::offline) continue;
        kept.push_back(name);
    }
    // Bridge-made queues are dropped only when another kept queue remains; an all-bridge or empty
    // list is returned unchanged.
    if (std::all_of(kept.begin(), kept.end(), isBridgeQueue)) return kept;
    std::erase_if(kept, isBridgeQueue);
    return kept;
}

} // namespace zephrin::QueueDiscoveryPolicy
