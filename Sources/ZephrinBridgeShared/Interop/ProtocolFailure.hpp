// The envelope of a protocol failure: the unit that failed, when known, and the failure's stable
// code, category, retry disposition and safe context. Nothing checks its values. A plain value;
// safe to copy and share across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct ProtocolFailure {
    std::int64_t schemaVersion = 0;
    std::optional<UnitIdentity> identity;
    std::string stableCode;
    std::string category;
    std::string retryDisposition;
    std::map<std::string, std::string> safeContext;

    // The failure as a JSON object; an absent identity is left out.
    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // An absent or null "identity" reads as none. Throws JSONDecodingError when another key is
    // missing or null or a value is mistyped.
    static ProtocolFailure fromJSON(const nlohmann::json& object);
    static ProtocolFailure decode(std::string_view json);

    auto fields() const { return std::tie(schemaVersion, identity, stableCode, category, retryDisposition, safeContext); }
    friend bool operator==(const ProtocolFailure& a, const ProtocolFailure& b) { return detail::valuesEqual(a, b); }
};

} // namespace zephrin::AppHelperPrintSubmissionContract

template <>
struct std::hash<zephrin::AppHelperPrintSubmissionContract::ProtocolFailure>
    : zephrin::AppHelperPrintSubmissionContract::detail::FieldHash<zephrin::AppHelperPrintSubmissionContract::ProtocolFailure> {};
