/*
 * Converts a SubmissionResponse to and from JSON text. toJSON writes the keys in a fixed order and
 * leaves out an absent sourceSequence or opaqueRemoteReference, so fromJSON reads them back as
 * none. fromJSON fills the struct in field order from a braced list, which C++ evaluates left to
 * right, so the first bad key in that order is the one reported. decode parses the text as an
 * object first, and encode is the compact form of toJSON.
 */
#include "ZephrinBridgeShared/Interop/SubmissionResponse.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json SubmissionResponse::toJSON() const {
    nlohmann::ordered_json object;
    object["schemaVersion"] = schemaVersion;
    object["identity"] = identity.toJSON();
    object["evidenceID"] = evidenceID;
    if (sourceSequence) object["sourceSequence"] = *sourceSequence;
    object["observedAtMilliseconds"] = observedAtMilliseconds;
    object["confidence"] = confidence;
    // The enum travels as its raw text, so handedOff is written as "handedOff", and fromJSON
    // accepts only those exact strings.
    object["disposition"] = rawValue(disposition);
    if (opaqueRemoteReference) object["opaqueRemoteReference"] = *opaqueRemoteReference;
    object["stableReasons"] = detail::textArray(stableReasons);
    return object;
}

std::string SubmissionResponse::encode() const { return detail::encodeCompact(toJSON()); }

// Only shape and types are checked here; no contract rule such as identifier length is applied.
SubmissionResponse SubmissionResponse::fromJSON(const nlohmann::json& object) {
    requireObject(object, "submission response");
    return SubmissionResponse{
        requireInt64(object, "schemaVersion"),
        detail::requireNested<UnitIdentity>(object, "identity"),
        requireString(object, "evidenceID"),
        optionalUInt64(object, "sourceSequence"),
        requireInt64(object, "observedAtMilliseconds"),
        detail::requireUInt8(object, "confidence"),
        detail::requireRawValue(object, "disposition", submissionDispositionTable),
        optionalString(object, "opaqueRemoteReference"),
        requireStringArray(object, "stableReasons"),
    };
}

SubmissionResponse SubmissionResponse::decode(std::string_view json) {
    return fromJSON(detail::parseObject(json, "submission response"));
}

} // namespace zephrin::AppHelperPrintSubmissionContract
