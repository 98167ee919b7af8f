/*
 * Converts the helper's cancellation evidence to and from JSON. toJSON writes the disposition as
 * its raw text and the reasons as a text array; decode parses an object and fromJSON reads every
 * key as required, turning the disposition text back into the enum through the same table that
 * toJSON's rawValue uses.
 */
#include "ZephrinBridgeShared/Interop/CancellationResponse.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json CancellationResponse::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    object["identity"] = identity.toJSON();
    object["evidenceID"] = evidenceID;
    object["observedAtMilliseconds"] = observedAtMilliseconds;
    object["confidence"] = confidence;
    object["disposition"] = rawValue(disposition);
    object["stableReasons"] = detail::textArray(stableReasons);
    return object;
}

std::string CancellationResponse::encode() const { return detail::encodeCompact(toJSON()); }

CancellationResponse CancellationResponse::fromJSON(const nlohmann::json& object) {
    requireObject(object, "cancellation response");
    // The braced list fills members in declaration order; schemaVersion and observedAtMilliseconds
    // are both 64-bit integers, so moving one of them in the struct would still compile and
    // silently swap the two.
    return CancellationResponse{
        requireInt64(object, "schemaVersion"),
        detail::requireNested<UnitIdentity>(object, "identity"),
        requireString(object, "evidenceID"),
        requireInt64(object, "observedAtMilliseconds"),
        detail::requireUInt8(object, "confidence"),
        detail::requireRawValue(object, "disposition", cancellationDispositionTable),
        requireStringArray(object, "stableReasons"),
    };
}

CancellationResponse CancellationResponse::decode(std::string_view json) {
    return fromJSON(detail::parseObject(json, "cancellation response"));
}

} // namespace zephrin::AppHelperPrintSubmissionContract
