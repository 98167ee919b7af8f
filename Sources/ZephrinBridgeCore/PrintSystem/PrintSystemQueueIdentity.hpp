// One CUPS queue as the print-system port lists it. A plain value; safe to copy and share.
#pragma once

#include <optional>
#include <string>

namespace zephrin {

struct PrintSystemQueueIdentity {
    // The CUPS queue name: the queue's identity.
    std::string queueName;
    std::string displayName;
    std::string modelName;
    // Absent when CUPS reports none.
    std::optional<std::string> deviceURI;

    friend bool operator==(const PrintSystemQueueIdentity&, const PrintSystemQueueIdentity&) = default;
};

} // namespace zephrin
