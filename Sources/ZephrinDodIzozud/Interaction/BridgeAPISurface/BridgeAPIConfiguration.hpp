// The identity and versions of the bridge API surface, the empty authentication policy record, and
// the fallback status schema. Plain values and constants; safe to copy and share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zephrin {

struct BridgeAPIConfiguration {
    std::string moduleName;          // "BridgeAPISurface"
    std::string healthPath;          // the runtime defaults' health path
    std::string routeSchemaVersion;  // "4"
    std::string authPolicyVersion;   // "4"
    std::int64_t statusSchemaVersion = 0;

    friend bool operator==(const BridgeAPIConfiguration&, const BridgeAPIConfiguration&) = default;
};

// Carried by the router and the diagnostics; it holds no data and no behaviour.
struct BridgeAPIAuthPolicy {
    friend bool operator==(const BridgeAPIAuthPolicy&, const BridgeAPIAuthPolicy&) = default;
};

namespace BridgeAPIWireConstants::Fallback {

// The status schema text as a decimal integer (optional sign, digits only); 2 when it is empty,
// not a number or beyond 64 bits.
std::int64_t statusSchemaVersion(std::string_view statusSchemaText);
// The shared status schema text read that way: 2.
std::int64_t statusSchemaVersion();
// The shared status schema text, "2".
std::string_view statusSchema();

} // namespace BridgeAPIWireConstants::Fallback

} // namespace zephrin
