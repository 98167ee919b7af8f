/*
 * Checks and converts the metadata that describes an uploaded artifact. It travels as JSON inside
 * a base64 header. headerValue encodes the JSON and then applies base64; fromHeaderValue reverses
 * those two steps and decodes the object. validate applies the contract rules, and decoding does
 * not call it, so a decoded value must still be validated. Nested identity and ticket errors are
 * passed on as they are, and each other rule fails with invalidPayload.
 */
#include "ZephrinBridgeShared/Interop/UploadUnitMetadata.hpp"

#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Support/Base64.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;
namespace {

// The digest must be non-empty and at most 256 characters long.
constexpr std::size_t maximumDigestLength = 256;

} // namespace

// The identity and the ticket are checked first, so a bad identifier is reported even if the
// schema version is also wrong.
void UploadUnitMetadata::validate() const {
    identity.validate();
    ticket.validate();
    if (schemaVersion != AppHelperPrintSubmissionContract::schemaVersion) throw ContractError::invalidPayload();
    if (!detail::hasLengthWithin(artifactDigest, maximumDigestLength)) throw ContractError::invalidPayload();
    // A zero or negative length is rejected, so an empty artifact never passes.
    if (artifactByteCount < 1) throw ContractError::invalidPayload();
    // The comparison is byte-exact, so "Application/PDF" is rejected.
    if (mediaType != pdfMediaType) throw ContractError::invalidPayload();
}

nlohmann::ordered_json UploadUnitMetadata::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    object["identity"] = identity.toJSON();
    object["artifactDigest"] = artifactDigest;
    object["artifactByteCount"] = artifactByteCount;
    object["mediaType"] = mediaType;
    object["ticket"] = ticket.toJSON();
    return object;
}

std::string UploadUnitMetadata::encode() const { return detail::encodeCompact(toJSON()); }

UploadUnitMetadata UploadUnitMetadata::fromJSON(const nlohmann::json& object) {
    requireObject(object, "upload metadata");
    return UploadUnitMetadata{
        requireInt64(object, "schemaVersion"),
        detail::requireNested<UnitIdentity>(object, "identity"),
        requireString(object, "artifactDigest"),
        requireInt64(object, "artifactByteCount"),
        requireString(object, "mediaType"),
        detail::requireNested<ExecutionTicket>(object, "ticket"),
    };
}

UploadUnitMetadata UploadUnitMetadata::decode(std::string_view json) {
    return fromJSON(detail::parseObject(json, "upload metadata"));
}

std::string UploadUnitMetadata::headerValue() const { return base64Encode(encode()); }

// This fails in two stages: text that is not padded base64 throws here, and decodable text that is
// not a valid metadata object throws from decode.
UploadUnitMetadata UploadUnitMetadata::fromHeaderValue(std::string_view value) {
    const auto json = base64Decode(value);
    if (!json) throw JSONDecodingError("upload metadata header: not padded base64");
    return decode(*json);
}

} // namespace zephrin::AppHelperPrintSubmissionContract
