/*
 * Converts a ValidationResponse to and from JSON text. All seven keys are required, including
 * stableReasons, which may be an empty array but may not be absent. fromJSON reads the keys in
 * field order and reports the first one that is missing or mistyped. The accepted flag, the
 * reasons and the expiry are taken as they are, with no check that they agree with each other.
 */
#include "ZephrinBridgeShared/Interop/ValidationResponse.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json ValidationResponse::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    object["identity"] = identity.toJSON();
    object["evidenceID"] = evidenceID;
    object["capabilityRevision"] = capabilityRevision;
    // Written as a JSON boolean; fromJSON rejects 0, 1 or "true" in its place.
    object["accepted"] = accepted;
    object["stableReasons"] = detail::textArray(stableReasons);
    object["validUntilMilliseconds"] = validUntilMilliseconds;
    return object;
}

std::string ValidationResponse::encode() const { return detail::encodeCompact(toJSON()); }

ValidationResponse ValidationResponse::fromJSON(const nlohmann::json& object) {
    requireObject(object, "validation response");
    return ValidationResponse{
        requireInt64(object, "schemaVersion"),
        detail::requireNested<UnitIdentity>(object, "identity"),
        requireString(object, "evidenceID"),
        requireUInt64(object, "capabilityRevision"),
        requireBool(object, "accepted"),
        requireStringArray(object, "stableReasons"),
        requireInt64(object, "validUntilMilliseconds"),
    };
}

ValidationResponse ValidationResponse::decode(std::string_view json) {
    return fromJSON(detail::parseObject(json, "validation response"));
}

} // namespace zephrin::AppHelperPrintSubmissionContract
