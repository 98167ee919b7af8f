// The helper's evidence of what became of a cancel request; its evidence fields mean what they mean
// in the submission response. It has no source sequence and no optional field. A plain value; safe
// to copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ZephrinBridgeShared/Interop/CancellationDisposition.hpp"
#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct CancellationResponse {
    std::int64_t schemaVersion = 0;
    UnitIdentity identity;
    std::string evidenceID;
    std::int64_t observedAtMilliseconds = 0;   // since 1970-01-01 00:00 UTC
    std::uint8_t confidence = 0;
    CancellationDisposition disposition = CancellationDisposition::requested;
    std::vector<std::string> stableReasons;

    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Throws JSONDecodingError when a key is missing or null, a value is mistyped or out of range,
    // or the disposition is not a raw value.
    static CancellationResponse fromJSON(const nlohmann::json& object);
    static CancellationResponse decode(std::string_view json);

    auto fields() const {
        return std::tie(schemaVersion, identity, evidenceID, observedAtMilliseconds, confidence, disposition, stableReasons);
    }
    friend bool operator==(const CancellationResponse& a, const CancellationResponse& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::CancellationResponse>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::CancellationResponse> {};
