// One CUPS queue as the output of `lpstat -t` describes it: name, device address, state and whether
// it accepts jobs. Plain values; safe to copy across threads.
#pragma once

#include <optional>
#include <string>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin {

// The state of a queue as lpstat reports it; the cases match the shared queue status by name and order.
enum class BridgeCUPSQueueState { idle, printing, paused, searching, offline, unknown };

inline constexpr RawValueTable<BridgeCUPSQueueState, 6> bridgeCUPSQueueStateTable{{{
    {BridgeCUPSQueueState::idle, "idle"},
    {BridgeCUPSQueueState::printing, "printing"},
    {BridgeCUPSQueueState::paused, "paused"},
    {BridgeCUPSQueueState::searching, "searching"},
    {BridgeCUPSQueueState::offline, "offline"},
    {BridgeCUPSQueueState::unknown, "unknown"},
}}};

struct BridgeCUPSQueueSnapshot {
    std::string queueName;                  // exactly as printed
    std::optional<std::string> deviceURI;   // trimmed
    BridgeCUPSQueueState state = BridgeCUPSQueueState::unknown;
    std::optional<bool> acceptsJobs;

    friend bool operator==(const BridgeCUPSQueueSnapshot&, const BridgeCUPSQueueSnapshot&) = default;
};

} // namespace zephrin
