// The helper's answer to a validate request: whether it accepts the unit with its ticket, why, and
// until when. The contract gives it no rule of its own. A plain value; safe to copy and share
// across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct ValidationResponse {
    std::int64_t schemaVersion = 0;
    UnitIdentity identity;
    std::string evidenceID;
    std::uint64_t capabilityRevision = 0;
    bool accepted = false;
    std::vector<std::string> stableReasons;
    std::int64_t validUntilMilliseconds = 0;   // since 1970-01-01 00:00 UTC

    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Throws JSONDecodingError when a key is missing or null or a value is mistyped or out of range.
    static ValidationResponse fromJSON(const nlohmann::json& object);
    static ValidationResponse decode(std::string_view json);

    auto fields() const {
        return std::tie(schemaVersion, identity, evidenceID, capabilityRevision, accepted, stableReasons,
                        validUntilMilliseconds);
    }
    friend bool operator==(const ValidationResponse& a, const ValidationResponse& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::ValidationResponse>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::ValidationResponse> {};
