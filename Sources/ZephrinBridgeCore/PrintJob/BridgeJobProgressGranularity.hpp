// The unit of a job's progress counts: the whole job, printed page sides, or media sheets. Travels
// as its raw value text; any other text gives none. A plain value; safe to copy and share.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <optional>
#include <string_view>

namespace zephrin {

enum class BridgeJobProgressGranularity { job, page, sheet };

inline constexpr RawValueTable<BridgeJobProgressGranularity, 3> bridgeJobProgressGranularityRawValues{{{
    {BridgeJobProgressGranularity::job, "job"},
    {BridgeJobProgressGranularity::page, "page"},
    {BridgeJobProgressGranularity::sheet, "sheet"},
}}};

// "job", "page" or "sheet".
constexpr std::string_view rawValue(BridgeJobProgressGranularity granularity) {
    return bridgeJobProgressGranularityRawValues.rawValue(granularity);
}

// The granularity whose raw value equals text exactly; none otherwise.
constexpr std::optional<BridgeJobProgressGranularity> bridgeJobProgressGranularityFromRawValue(std::string_view text) {
    return bridgeJobProgressGranularityRawValues.fromRawValue(text);
}

} // namespace zephrin
