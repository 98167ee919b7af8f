/*
 * Converts a protocol failure envelope to and from JSON. decode parses text into an object and
 * passes it to fromJSON, and encode writes the toJSON form compactly.
 */
#include "ZephrinBridgeShared/Interop/ProtocolFailure.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json ProtocolFailure::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    if (identity) object["identity"] = identity->toJSON();
    object["stableCode"] = stableCode;
    object["category"] = category;
    object["retryDisposition"] = retryDisposition;
    // safeContext is always written as an object, even when it is empty, so the key is always
    // present. Because std::map iterates in key order, its entries come out sorted.
    object["safeContext"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : safeContext) object["safeContext"][key] = value;
    return object;
}

std::string ProtocolFailure::encode() const { return detail::encodeCompact(toJSON()); }

ProtocolFailure ProtocolFailure::fromJSON(const nlohmann::json& object) {
    requireObject(object, "protocol failure");
    std::optional<UnitIdentity> identity;
    // With no pointer from optionalValue, identity stays none. A present identity is decoded
    // whole, so a malformed one makes the whole failure fail to decode.
    if (const nlohmann::json* value = optionalValue(object, "identity")) identity = UnitIdentity::fromJSON(*value);
    return ProtocolFailure{
        requireInt64(object, "schemaVersion"),   std::move(identity),
        requireString(object, "stableCode"),     requireString(object, "category"),
        requireString(object, "retryDisposition"), requireStringMap(object, "safeContext"),
    };
}

ProtocolFailure ProtocolFailure::decode(std::string_view json) { return fromJSON(detail::parseObject(json, "protocol failure")); }

} // namespace zephrin::AppHelperPrintSubmissionContract
