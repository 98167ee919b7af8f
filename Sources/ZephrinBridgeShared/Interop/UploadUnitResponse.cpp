/*
 * Converts an UploadUnitResponse to and from JSON text. toJSON writes all six keys in field order,
 * and fromJSON requires each of them in that same order. The first missing, null or mistyped key
 * raises JSONDecodingError. No value is checked beyond its type, so an expiry in the past or a
 * zero byte count still decodes.
 */
#include "ZephrinBridgeShared/Interop/UploadUnitResponse.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json UploadUnitResponse::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    object["identity"] = identity.toJSON();
    object["opaqueUploadReference"] = opaqueUploadReference;
    object["artifactDigest"] = artifactDigest;
    object["artifactByteCount"] = artifactByteCount;
    object["expiresAtMilliseconds"] = expiresAtMilliseconds;
    return object;
}

std::string UploadUnitResponse::encode() const { return detail::encodeCompact(toJSON()); }

// The identity is decoded but not validated here.
UploadUnitResponse UploadUnitResponse::fromJSON(const nlohmann::json& object) {
    requireObject(object, "upload response");
    return UploadUnitResponse{
        requireInt64(object, "schemaVersion"),
        detail::requireNested<UnitIdentity>(object, "identity"),
        requireString(object, "opaqueUploadReference"),
        requireString(object, "artifactDigest"),
        requireInt64(object, "artifactByteCount"),
        requireInt64(object, "expiresAtMilliseconds"),
    };
}

UploadUnitResponse UploadUnitResponse::decode(std::string_view json) {
    return fromJSON(detail::parseObject(json, "upload response"));
}

} // namespace zephrin::AppHelperPrintSubmissionContract
