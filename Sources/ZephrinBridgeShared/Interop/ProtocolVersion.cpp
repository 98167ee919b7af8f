/*
 * Converts a single protocol version, and a side's range of minors, to and from JSON objects whose
 * keys match the field names.
 */
#include "ZephrinBridgeShared/Interop/ProtocolVersion.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json ProtocolVersion::toJSON() const {
    nlohmann::ordered_json object;
    object["major"] = major;
    object["minor"] = minor;
    return object;
}

ProtocolVersion ProtocolVersion::fromJSON(const nlohmann::json& object) {
    requireObject(object, "protocol version");
    // requireUInt16 rejects values outside 0..65535, so a major of 70000 throws rather than
    // wrapping.
    return ProtocolVersion{detail::requireUInt16(object, "major"), detail::requireUInt16(object, "minor")};
}

nlohmann::ordered_json ProtocolRange::toJSON() const {
    nlohmann::ordered_json object;
    object["major"] = major;
    object["minimumMinor"] = minimumMinor;
    object["maximumMinor"] = maximumMinor;
    return object;
}

ProtocolRange ProtocolRange::fromJSON(const nlohmann::json& object) {
    requireObject(object, "protocol range");
    // No check that minimumMinor is at most maximumMinor; an inverted range decodes and is only
    // rejected by negotiate.
    return ProtocolRange{detail::requireUInt16(object, "major"), detail::requireUInt16(object, "minimumMinor"),
                         detail::requireUInt16(object, "maximumMinor")};
}

} // namespace zephrin::AppHelperPrintSubmissionContract
