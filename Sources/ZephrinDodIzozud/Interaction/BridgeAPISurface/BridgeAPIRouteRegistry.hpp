// The route table of the bridge API: method, path pattern and authentication requirement of every
// route, as the router's gate and the diagnostics export read them. Constants only; safe from any
// thread.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRouteKey.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace zephrin {

// What the router requires before it dispatches a route.
enum class BridgeAPIAuthRequirement {
    publicEndpoint,
    pairingCodeAtRouter,        // nothing at the router; the pairing service checks the code
    bridgeTokenAtRouter,        // the token callback must accept the request
    localControlOnly,           // a loopback client, not sent by a browser
    delegatedToApplication,     // treated as bridgeTokenAtRouter
    delegatedToRasterRenderer,  // treated as bridgeTokenAtRouter
};

inline constexpr RawValueTable<BridgeAPIAuthRequirement, 6> bridgeAPIAuthRequirementRawValues{{{
    {BridgeAPIAuthRequirement::publicEndpoint, "publicEndpoint"},
    {BridgeAPIAuthRequirement::pairingCodeAtRouter, "pairingCodeAtRouter"},
    {BridgeAPIAuthRequirement::bridgeTokenAtRouter, "bridgeTokenAtRouter"},
    {BridgeAPIAuthRequirement::localControlOnly, "localControlOnly"},
    {BridgeAPIAuthRequirement::delegatedToApplication, "delegatedToApplication"},
    {BridgeAPIAuthRequirement::delegatedToRasterRenderer, "delegatedToRasterRenderer"},
}}};

constexpr std::string_view rawValue(BridgeAPIAuthRequirement requirement) {
    return bridgeAPIAuthRequirementRawValues.rawValue(requirement);
}
constexpr std::optional<BridgeAPIAuthRequirement> bridgeAPIAuthRequirementFromRawValue(std::string_view text) {
    return bridgeAPIAuthRequirementRawValues.fromRawValue(text);
}

struct BridgeAPIRouteSpec {
    BridgeAPIRouteKey key;
    std::string_view method;       // "GET", "POST", or "*" for a key without a route of its own
    std::string_view pathPattern;  // descriptive only: routing never matches against it
    BridgeAPIAuthRequirement authRequirement;

    friend bool operator==(const BridgeAPIRouteSpec&, const BridgeAPIRouteSpec&) = default;
};

namespace BridgeAPIRouteRegistry {

// The six print-task interop routes, hello first.
std::span<const BridgeAPIRouteSpec> printTaskInteropSpecs();
// The 25 routes in table order: health, the six interop routes, then pairingToken to disabledPDFSubmit.
std::span<const BridgeAPIRouteSpec> diagnosticSpecs();
// The route of key; for unparsed and notFound, which have none, "*", "*" and publicEndpoint.
BridgeAPIRouteSpec routeSpec(BridgeAPIRouteKey key);

} // namespace BridgeAPIRouteRegistry

} // namespace zephrin
