// A job's progress as CUPS evidences it: units done and in total, with their unit, derived from the
// job's IPP attributes only when they give a trustworthy figure. A plain value and a pure function;
// safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintJob/BridgeJobProgressGranularity.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace zephrin {

struct BridgeJobProgressEvidence {
    std::int64_t completedUnits = 0;
    std::int64_t totalUnits = 0;
    BridgeJobProgressGranularity granularity = BridgeJobProgressGranularity::page;

    // Derives progress from a job's attributes (an object of attribute name to any value), the
    // tracker's expected page count (none when the job is not tracked) and the job's state text.
    // Impressions are preferred to sheets; returns none when neither gives a trustworthy figure.
    static std::optional<BridgeJobProgressEvidence> resolved(const nlohmann::json& attributes,
                                                             std::optional<std::int64_t> expectedPageCount,
                                                             std::string_view jobState);

    friend bool operator==(const BridgeJobProgressEvidence&, const BridgeJobProgressEvidence&) = default;
};

} // namespace zephrin
