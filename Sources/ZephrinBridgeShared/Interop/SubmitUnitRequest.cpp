/*
 * Converts a SubmitUnitRequest to and from JSON text. The keys are written in the order of the
 * fields, and fromJSON reads them in the same order, so the first missing or mistyped key is the
 * one reported. No field is checked beyond its JSON type, so an empty digest or a byte count of
 * zero or less still decodes.
 */
#include "ZephrinBridgeShared/Interop/SubmitUnitRequest.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json SubmitUnitRequest::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    object["identity"] = identity.toJSON();
    object["artifactDigest"] = artifactDigest;
    object["artifactByteCount"] = artifactByteCount;
    object["opaqueUploadReference"] = opaqueUploadReference;
    return object;
}

std::string SubmitUnitRequest::encode() const { return detail::encodeCompact(toJSON()); }

// The object check comes first, so a non-object fails before any key is looked up.
SubmitUnitRequest SubmitUnitRequest::fromJSON(const nlohmann::json& object) {
    requireObject(object, "submit request");
    return SubmitUnitRequest{
        requireInt64(object, "schemaVersion"),
        detail::requireNested<UnitIdentity>(object, "identity"),
        requireString(object, "artifactDigest"),
        requireInt64(object, "artifactByteCount"),
        requireString(object, "opaqueUploadReference"),
    };
}

SubmitUnitRequest SubmitUnitRequest::decode(std::string_view json) { return fromJSON(detail::parseObject(json, "submit request")); }

} // namespace zephrin::AppHelperPrintSubmissionContract
