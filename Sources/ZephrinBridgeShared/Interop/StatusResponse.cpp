/*
 * Converts the helper's status evidence to and from JSON. decode parses text and then calls
 * fromJSON, and encode writes the toJSON form compactly.
 */
#include "ZephrinBridgeShared/Interop/StatusResponse.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json StatusResponse::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    object["identity"] = identity.toJSON();
    object["evidenceID"] = evidenceID;
    if (sourceSequence) object["sourceSequence"] = *sourceSequence;
    object["observedAtMilliseconds"] = observedAtMilliseconds;
    object["confidence"] = confidence;
    // The phase is written as its raw value, and fromJSON maps it back through
    // executionPhaseTable, so an unrecognised raw value fails decoding.
    object["phase"] = rawValue(phase);
    // Absent optionals are left out rather than written as null, so a round trip keeps none as
    // none.
    if (progressPermille) object["progressPermille"] = *progressPermille;
    object["stableReasons"] = detail::textArray(stableReasons);
    return object;
}

std::string StatusResponse::encode() const { return detail::encodeCompact(toJSON()); }

StatusResponse StatusResponse::fromJSON(const nlohmann::json& object) {
    requireObject(object, "status response");
    // confidence must fit 0..255 through requireUInt8, while progressPermille accepts any 64-bit
    // integer.
    return StatusResponse{
        requireInt64(object, "schemaVersion"),
        detail::requireNested<UnitIdentity>(object, "identity"),
        requireString(object, "evidenceID"),
        optionalUInt64(object, "sourceSequence"),
        requireInt64(object, "observedAtMilliseconds"),
        detail::requireUInt8(object, "confidence"),
        detail::requireRawValue(object, "phase", executionPhaseTable),
        optionalInt64(object, "progressPermille"),
        requireStringArray(object, "stableReasons"),
    };
}

StatusResponse StatusResponse::decode(std::string_view json) { return fromJSON(detail::parseObject(json, "status response")); }

} // namespace zephrin::AppHelperPrintSubmissionContract
