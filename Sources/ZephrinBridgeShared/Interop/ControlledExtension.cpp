/*
 * Builds, checks and converts controlled extensions. create derives the digest from the payload
 * before validating, so an extension it returns carries a matching digest. fromJSON takes the
 * digest exactly as sent and checks nothing beyond types and ranges, so a mismatched digest or a
 * bad field shows up only when validate() is called. toJSON writes the payload as base64.
 */
#include "ZephrinBridgeShared/Interop/ControlledExtension.hpp"

#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Support/Base64.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"

#include <utility>

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;
namespace {

// A payload size limit in bytes: 65536 passes and 65537 fails.
constexpr std::size_t maximumPayloadBytes = 65536;

// The bytes seen as text, for the digest and base64 helpers.
std::string_view asText(const Bytes& bytes) {
    // The view borrows the vector's storage and is valid only while bytes is alive and unchanged.
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

ControlledExtension ControlledExtension::create(std::string namespace_, std::uint16_t schemaVersion,
                                                std::string capabilityID, bool required, Bytes payload) {
    // payload is moved into the extension on the next line, so the digest must be taken first.
    std::string digest = sha256Hex(asText(payload));
    ControlledExtension extension{std::move(namespace_), schemaVersion, std::move(capabilityID), required,
                                  std::move(digest), std::move(payload)};
    // The digest was just computed, so a throw here comes from the namespace, version, capability
    // ID or size.
    extension.validate();
    return extension;
}

void ControlledExtension::validate() const {
    if (!isValidCapabilityName(namespace_)) throw ContractError::invalidPayload();
    // 0 is the field's default, so an unset version is rejected.
    if (schemaVersion == 0) throw ContractError::invalidPayload();
    if (!UUID::parse(capabilityID)) throw ContractError::invalidPayload();
    if (payload.empty() || payload.size() > maximumPayloadBytes) throw ContractError::invalidPayload();
    // An exact string comparison: the same digest in upper-case hex fails.
    if (payloadDigest != sha256Hex(asText(payload))) throw ContractError::invalidPayload();
}

nlohmann::ordered_json ControlledExtension::toJSON() const {
    nlohmann::ordered_json object;
    object["namespace"] = namespace_;
    object["schemaVersion"] = schemaVersion;
    object["capabilityID"] = capabilityID;
    object["required"] = required;
    object["payloadDigest"] = payloadDigest;
    object["payload"] = base64Encode(asText(payload));
    return object;
}

ControlledExtension ControlledExtension::fromJSON(const nlohmann::json& object) {
    requireObject(object, "controlled extension");
    // The braced arguments follow the struct's field order and are evaluated left to right, so the
    // first faulty key in this order is the one reported.
    return ControlledExtension{
        requireString(object, "namespace"),     detail::requireUInt16(object, "schemaVersion"),
        requireString(object, "capabilityID"),  requireBool(object, "required"),
        requireString(object, "payloadDigest"), detail::requireBase64Bytes(object, "payload"),
    };
}

} // namespace zephrin::AppHelperPrintSubmissionContract
