// The phone's request to cancel a submitted unit's print job, named by the helper's reference. The
// contract gives it no rule; the bridge's cancel route checks it. A plain value; safe to copy and
// share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct CancelRequest {
    std::int64_t schemaVersion = 0;
    UnitIdentity identity;
    std::string opaqueRemoteReference;   // required, unlike in the status request

    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Throws JSONDecodingError when a key is missing or null or a value is mistyped or out of range.
    static CancelRequest fromJSON(const nlohmann::json& object);
    static CancelRequest decode(std::string_view json);

    auto fields() const { return std::tie(schemaVersion, identity, opaqueRemoteReference); }
    friend bool operator==(const CancelRequest& a, const CancelRequest& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::CancelRequest>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::CancelRequest> {};
