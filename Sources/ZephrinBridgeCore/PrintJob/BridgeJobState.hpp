// The state of a print job as the bridge reports it. Travels as its raw value text; reading any
// other text (letter case included) gives none. A plain value; safe to copy and share.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <optional>
#include <string_view>

namespace zephrin {

enum class BridgeJobState { queued, printing, paused, completed, failed, unknown };

inline constexpr RawValueTable<BridgeJobState, 6> bridgeJobStateRawValues{{{
    {BridgeJobState::queued, "queued"},
    {BridgeJobState::printing, "printing"},
    {BridgeJobState::paused, "paused"},
    {BridgeJobState::completed, "completed"},
    {BridgeJobState::failed, "failed"},
    {BridgeJobState::unknown, "unknown"},
}}};

// "queued", "printing", "paused", "completed", "failed" or "unknown".
constexpr std::string_view rawValue(BridgeJobState state) { return bridgeJobStateRawValues.rawValue(state); }

// The state whose raw value equals text exactly; none otherwise.
constexpr std::optional<BridgeJobState> bridgeJobStateFromRawValue(std::string_view text) {
    return bridgeJobStateRawValues.fromRawValue(text);
}

} // namespace zephrin
