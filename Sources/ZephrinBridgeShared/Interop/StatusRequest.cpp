/*
 * Converts the status request to and from JSON. decode parses text and then calls fromJSON, and
 * encode writes the toJSON form compactly.
 */
#include "ZephrinBridgeShared/Interop/StatusRequest.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json StatusRequest::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    object["identity"] = identity.toJSON();
    // Leaving the key out rather than writing null keeps an absent reference absent, and fromJSON
    // reads either form back as none.
    if (opaqueRemoteReference) object["opaqueRemoteReference"] = *opaqueRemoteReference;
    return object;
}

std::string StatusRequest::encode() const { return detail::encodeCompact(toJSON()); }

StatusRequest StatusRequest::fromJSON(const nlohmann::json& object) {
    requireObject(object, "status request");
    return StatusRequest{
        requireInt64(object, "schemaVersion"),
        detail::requireNested<UnitIdentity>(object, "identity"),
        optionalString(object, "opaqueRemoteReference"),
    };
}

StatusRequest StatusRequest::decode(std::string_view json) { return fromJSON(detail::parseObject(json, "status request")); }

} // namespace zephrin::AppHelperPrintSubmissionContract
