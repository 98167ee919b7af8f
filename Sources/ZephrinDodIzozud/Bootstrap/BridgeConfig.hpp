// The service's configuration as the process entry loads it from its command line and environment:
// the HTTP port and an optionally pinned queue with its display name. A plain value, fixed after
// loading; safe to copy across threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zephrin {

struct BridgeConfig {
    std::uint16_t port = 0;
    std::optional<std::string> queueName;     // untrimmed; absent means the queues are discovered
    std::optional<std::string> displayName;   // untrimmed; absent means it is derived
};

} // namespace zephrin
