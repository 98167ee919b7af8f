// The state of a CUPS queue as the bridge judges it, shared by queue discovery, the cached queue
// state, the printer list and the advertisement. Travels as its raw value text. A plain value; safe to
// copy and share.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <optional>
#include <string_view>

namespace zephrin {

enum class QueueStatus { idle, printing, paused, searching, offline, unknown };

inline constexpr RawValueTable<QueueStatus, 6> queueStatusRawValues{{{
    {QueueStatus::idle, "idle"},
    {QueueStatus::printing, "printing"},
    {QueueStatus::paused, "paused"},
    {QueueStatus::searching, "searching"},
    {QueueStatus::offline, "offline"},
    {QueueStatus::unknown, "unknown"},
}}};

// The status word: "idle", "printing", "paused", "searching", "offline" or "unknown".
constexpr std::string_view rawValue(QueueStatus status) { return queueStatusRawValues.rawValue(status); }

// The status whose word equals text exactly; none otherwise.
constexpr std::optional<QueueStatus> queueStatusFromRawValue(std::string_view text) {
    return queueStatusRawValues.fromRawValue(text);
}

} // namespace zephrin
