// The helper's answer to an upload: its opaque reference to the artifact in custody and when that
// custody ends. The contract gives it no rule of its own. A plain value; safe to copy and share
// across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct UploadUnitResponse {
    std::int64_t schemaVersion = 0;
    UnitIdentity identity;
    std::string opaqueUploadReference;
    std::string artifactDigest;
    std::int64_t artifactByteCount = 0;
    std::int64_t expiresAtMilliseconds = 0;   // since 1970-01-01 00:00 UTC

    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Throws JSONDecodingError when a key is missing or null or a value is mistyped or out of range.
    static UploadUnitResponse fromJSON(const nlohmann::json& object);
    static UploadUnitResponse decode(std::string_view json);

    auto fields() const {
        return std::tie(schemaVersion, identity, opaqueUploadReference, artifactDigest, artifactByteCount,
                        expiresAtMilliseconds);
    }
    friend bool operator==(const UploadUnitResponse& a, const UploadUnitResponse& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::UploadUnitResponse>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::UploadUnitResponse> {};
