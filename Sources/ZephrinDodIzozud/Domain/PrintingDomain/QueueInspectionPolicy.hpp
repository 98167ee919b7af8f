// Turns one queue's IPP printer state, printer-state reasons and physical-printer evidence into a
// QueueInspection, by the first of a fixed list of rules that applies. Pure function; safe from any
// thread.
#pragma once

#include "ZephrinBridgeCore/Printer/QueueInspection.hpp"

#include <string>
#include <vector>

namespace zephrin::QueueInspectionPolicy {

// The verdict on a queue from its printer-state-reasons texts, its printer-state texts ("idle" or
// 3, "processing" or 4, "stopped" or 5) and whether a physical printer was seen behind it. The
// verdict always carries the deciding rule and its evidence, and never a message.
QueueInspection inspectIPP(const std::vector<std::string>& reasons, const std::vector<std::string>& states,
                           bool hasPhysicalEvidence);

} // namespace zephrin::QueueInspectionPolicy
