// One print queue the service offers: its CUPS name (its identity everywhere in the service), the
// name phones see, the model text and the device address when known. A plain value; safe to copy
// across threads.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zephrin {

struct BridgeQueue {
    std::string queueName;
    std::string displayName;
    std::string modelName;
    std::optional<std::string> deviceURI;

    friend bool operator==(const BridgeQueue&, const BridgeQueue&) = default;
};

} // namespace zephrin

// Hashes the three names in order, then whether the device address is present and, if so, its text.
template <>
struct std::hash<zephrin::BridgeQueue> {
    std::size_t operator()(const zephrin::BridgeQueue& queue) const noexcept {
        std::size_t seed = 0;
        const auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        const std::hash<std::string> text;
        combine(text(queue.queueName));
        combine(text(queue.displayName));
        combine(text(queue.modelName));
        combine(queue.deviceURI ? 1 : 0);
        if (queue.deviceURI) combine(text(*queue.deviceURI));
        return seed;
    }
};
