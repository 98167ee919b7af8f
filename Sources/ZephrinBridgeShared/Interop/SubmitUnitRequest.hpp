// The phone's request to print a unit whose artifact the helper holds, named by its upload
// reference, digest and length. The contract gives it no rule; the bridge's submit route checks it.
// A plain value; safe to copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct SubmitUnitRequest {
    std::int64_t schemaVersion = 0;
    UnitIdentity identity;
    std::string artifactDigest;
    std::int64_t artifactByteCount = 0;
    std::string opaqueUploadReference;

    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Throws JSONDecodingError when a key is missing or null or a value is mistyped or out of range.
    static SubmitUnitRequest fromJSON(const nlohmann::json& object);
    static SubmitUnitRequest decode(std::string_view json);

    auto fields() const { return std::tie(schemaVersion, identity, artifactDigest, artifactByteCount, opaqueUploadReference); }
    friend bool operator==(const SubmitUnitRequest& a, const SubmitUnitRequest& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::SubmitUnitRequest>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::SubmitUnitRequest> {};
