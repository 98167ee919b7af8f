// What queue discovery knows about one queue: its judged status, whether CUPS reports a connection
// problem, and whether a physical printer was seen behind it. A plain value; safe to copy across threads.
#pragma once

#include "ZephrinBridgeCore/Printer/QueueStatus.hpp"

namespace zephrin {

struct QueueDiscoveryEvidence {
    QueueStatus status = QueueStatus::unknown;
    bool hasConnectionIssue = false;
    bool hasPhysicalEvidence = false;

    friend bool operator==(const QueueDiscoveryEvidence&, const QueueDiscoveryEvidence&) = default;
};

} // namespace zephrin
