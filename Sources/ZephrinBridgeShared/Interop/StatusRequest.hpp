// The phone's request for the execution phase of a submitted unit. The contract gives it no rule;
// the bridge's status route checks it. A plain value; safe to copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct StatusRequest {
    std::int64_t schemaVersion = 0;
    UnitIdentity identity;
    std::optional<std::string> opaqueRemoteReference;   // as returned in the submission response

    // The request as a JSON object; an absent reference is left out.
    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // A missing or null reference reads as none. Throws JSONDecodingError when a required key is
    // missing or null or a value is mistyped or out of range.
    static StatusRequest fromJSON(const nlohmann::json& object);
    static StatusRequest decode(std::string_view json);

    auto fields() const { return std::tie(schemaVersion, identity, opaqueRemoteReference); }
    friend bool operator==(const StatusRequest& a, const StatusRequest& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::StatusRequest>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::StatusRequest> {};
