/*
 * Converts the cancel request to and from JSON: toJSON writes the keys in a fixed order, decode
 * parses text into an object and hands it to fromJSON, and fromJSON reads the three keys in
 * declaration order, leaving identity to UnitIdentity's own decoder.
 */
#include "ZephrinBridgeShared/Interop/CancelRequest.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json CancelRequest::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    object["identity"] = identity.toJSON();
    object["opaqueRemoteReference"] = opaqueRemoteReference;
    return object;
}

std::string CancelRequest::encode() const { return detail::encodeCompact(toJSON()); }

CancelRequest CancelRequest::fromJSON(const nlohmann::json& object) {
    requireObject(object, "cancel request");
    // The schema version is taken as any integer; nothing here compares it with the contract's
    // version.
    return CancelRequest{
        requireInt64(object, "schemaVersion"),
        detail::requireNested<UnitIdentity>(object, "identity"),
        requireString(object, "opaqueRemoteReference"),
    };
}

CancelRequest CancelRequest::decode(std::string_view json) { return fromJSON(detail::parseObject(json, "cancel request")); }

} // namespace zephrin::AppHelperPrintSubmissionContract
