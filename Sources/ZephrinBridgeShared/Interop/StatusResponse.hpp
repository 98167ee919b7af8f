// The helper's evidence of a submitted unit's execution phase; its evidence fields mean what they
// mean in the submission response. A plain value; safe to copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/ExecutionPhase.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct StatusResponse {
    std::int64_t schemaVersion = 0;
    UnitIdentity identity;
    std::string evidenceID;
    std::optional<std::uint64_t> sourceSequence;
    std::int64_t observedAtMilliseconds = 0;   // since 1970-01-01 00:00 UTC
    std::uint8_t confidence = 0;
    ExecutionPhase phase = ExecutionPhase::queued;
    std::optional<std::int64_t> progressPermille;   // no range imposed
    std::vector<std::string> stableReasons;

    // The response as a JSON object; absent optional fields are left out.
    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Optional fields read as none from a missing key or a null. Throws JSONDecodingError when a
    // required key is missing or null, a value is mistyped or out of range, or the phase is not a
    // raw value.
    static StatusResponse fromJSON(const nlohmann::json& object);
    static StatusResponse decode(std::string_view json);

    auto fields() const {
        return std::tie(schemaVersion, identity, evidenceID, sourceSequence, observedAtMilliseconds, confidence, phase,
                        progressPermille, stableReasons);
    }
    friend bool operator==(const StatusResponse& a, const StatusResponse& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::StatusResponse>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::StatusResponse> {};
