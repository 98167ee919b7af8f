// Rules of queue discovery: how promising a queue is (lower is better) and which queues phones are
// shown. Pure functions; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/Printer/QueueDiscoveryPolicyEvidence.hpp"
#include "ZephrinBridgeCore/Printer/QueueStatus.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephrin::QueueDiscoveryPolicy {

// The queue's score, 0 to 110: its status, plus 10 for a device shared by two or more queues, plus
// 20 without a device URI.
int score(QueueStatus status, const std::optional<std::string>& deviceURI, std::int64_t duplicateDeviceCount);

// The names, in the given order, with a physical printer behind them and not searching or offline;
// the bridge's own "zephrin_" queues are dropped when any other queue remains.
std::vector<std::string> primaryVisibleQueueNames(const std::vector<std::string>& queueNames,
                                                  const std::map<std::string, QueueDiscoveryPolicyEvidence>& evidenceByQueueName);

} // namespace zephrin::QueueDiscoveryPolicy
