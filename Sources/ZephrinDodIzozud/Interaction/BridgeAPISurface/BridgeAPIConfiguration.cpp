/*
 * Parses the status schema text as a signed decimal integer and falls back to 2 on any malformed
 * input. It also caches the parse of the shared constant.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIConfiguration.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

#include <charconv>

namespace zephrin::BridgeAPIWireConstants::Fallback {

namespace {
constexpr std::int64_t defaultStatusSchemaVersion = 2;
}

std::int64_t statusSchemaVersion(std::string_view statusSchemaText) {
    std::string_view digits = statusSchemaText;
    // from_chars takes a "-" but not a "+".
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // After one "+" is removed, a second one ("++3") or an empty text falls back to the default.
    if (digits.empty() || digits.starts_with('+')) return defaultStatusSchemaVersion;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return defaultStatusSchemaVersion;
    // "+-3" would otherwise pass: from_chars reads -3 from "-3". Rejecting it here allows only one
    // sign.
    if (statusSchemaText.starts_with('+') && digits.starts_with('-')) return defaultStatusSchemaVersion;
    return value;
}

std::int64_t statusSchemaVersion() {
    // Parsed once, on the first call, and cached for the life of the process.
    static const std::int64_t version = statusSchemaVersion(BridgeAPIConstants::SchemaVersion::statusV2);
    return version;
}

std::string_view statusSchema() { return BridgeAPIConstants::SchemaVersion::statusV2; }

} // namespace zephrin::BridgeAPIWireConstants::Fallback
