// The verdict on one queue: whether it can print now, why not, whether the problem clears by
// itself, which user message applies and the rule that decided. A plain value; safe to copy and share.
#pragma once

#include "ZephrinBridgeCore/Printer/QueueInspectionMessageKey.hpp"
#include "ZephrinBridgeCore/Printer/QueueInspectionRuleEvidence.hpp"
#include "ZephrinBridgeCore/Printer/QueueStatus.hpp"

#include <optional>
#include <string>

namespace zephrin {

struct QueueInspection {
    QueueStatus status = QueueStatus::unknown;
    // A short machine word for the problem ("media-empty", "offline", "busy", ...).
    std::optional<std::string> reasonCode;
    // The user-facing text, filled in from messageKey by the monitoring use case.
    std::optional<std::string> message;
    // The problem can be cleared at the printer or the computer.
    bool recoverable = false;
    // Printing continues by itself once the problem is cleared.
    bool canAutoResume = false;
    std::optional<QueueInspectionMessageKey> messageKey;
    std::optional<QueueInspectionRuleEvidence> ruleEvidence;

    friend bool operator==(const QueueInspection&, const QueueInspection&) = default;
};

} // namespace zephrin
