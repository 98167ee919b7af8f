// What queue discovery knows about one queue: its judged state and whether a physical printer was
// seen behind it. A plain value; safe to copy and share.
#pragma once

#include "ZephrinBridgeCore/Printer/QueueStatus.hpp"

namespace zephrin {

struct QueueDiscoveryPolicyEvidence {
    QueueStatus status = QueueStatus::unknown;
    // A physical printer was seen behind the queue.
    bool hasPhysicalEvidence = false;

    friend bool operator==(const QueueDiscoveryPolicyEvidence&, const QueueDiscoveryPolicyEvidence&) = default;
};

} // namespace zephrin
