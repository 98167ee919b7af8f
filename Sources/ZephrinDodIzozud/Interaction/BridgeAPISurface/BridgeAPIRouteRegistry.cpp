/*
 * Keeps the route table as one constexpr array of 25 specs and answers three lookups over it. The
 * entries follow BridgeAPIRouteKey's declaration order without unparsed and notFound, so entry i
 * holds the key whose enumerator value is i + 1. printTaskInteropSpecs depends on that position
 * for the interop routes, while routeSpec finds entries by scanning and needs no order.
 * Compile-time checks tie several patterns to the shared path constants.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRouteRegistry.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

namespace zephrin::BridgeAPIRouteRegistry {

namespace {

using Key = BridgeAPIRouteKey;
using Auth = BridgeAPIAuthRequirement;
namespace Method = BridgeAPIConstants::Method;

// Used as both method and path for a key with no table entry.
constexpr std::string_view anyMethodOrPath = "*";

// Query placeholders are part of the pattern; the paths are the shared constants with them appended.
constexpr std::array<BridgeAPIRouteSpec, 25> routeTable{{
    {Key::health, Method::get, "/health", Auth::publicEndpoint},
    {Key::printTaskProtocolHello, Method::get, "/interop/print-task/v1/hello", Auth::publicEndpoint},
    {Key::printTaskProtocolValidate, Method::post, "/interop/print-task/v1/validate", Auth::bridgeTokenAtRouter},
    {Key::printTaskProtocolUpload, Method::post, "/interop/print-task/v1/upload", Auth::bridgeTokenAtRouter},
    {Key::printTaskProtocolSubmit, Method::post, "/interop/print-task/v1/submit", Auth::bridgeTokenAtRouter},
    {Key::printTaskProtocolStatus, Method::post, "/interop/print-task/v1/status", Auth::bridgeTokenAtRouter},
    {Key::printTaskProtocolCancel, Method::post, "/interop/print-task/v1/cancel", Auth::bridgeTokenAtRouter},
    {Key::pairingToken, Method::post, "/pairing/token", Auth::pairingCodeAtRouter},
    {Key::localPrinterStatus, Method::get, "/local-control/printers", Auth::localControlOnly},
    {Key::localPrinterRefresh, Method::post, "/local-control/printers/refresh", Auth::localControlOnly},
    {Key::localPrinterCapabilityRefresh, Method::post, "/local-control/printers/capability/refresh?queue={queue}",
     Auth::localControlOnly},
    {Key::localPairingStatus, Method::get, "/local-control/pairing/status", Auth::localControlOnly},
    {Key::localPairingRefreshCode, Method::post, "/local-control/pairing/refresh-code", Auth::localControlOnly},
    {Key::localPairingEnable, Method::post, "/local-control/pairing/enable", Auth::localControlOnly},
    {Key::localPairingDisable, Method::post, "/local-control/pairing/disable", Auth::localControlOnly},
    {Key::localPairingRemoveDevice, Method::post, "/local-control/pairing/devices/remove?deviceID={deviceID}",
     Auth::localControlOnly},
    {Key::localPairingRemoveAllDevices, Method::post, "/local-control/pairing/devices/remove-all", Auth::localControlOnly},
    {Key::diagnostics, Method::get, "/diagnostics", Auth::bridgeTokenAtRouter},
    {Key::qualityCapability, Method::get, "/quality-capability?queue={queue}", Auth::bridgeTokenAtRouter},
    {Key::jobStatus, Method::get, "/jobs/status?queue={queue}&jobID={jobID}", Auth::bridgeTokenAtRouter},
    {Key::jobCancel, Method::post, "/jobs/cancel?queue={queue}&jobID={jobID}", Auth::bridgeTokenAtRouter},
    {Key::renderPWGRaster, Method::post, "/render/pwg-raster", Auth::bridgeTokenAtRouter},
    {Key::resolveTicket, Method::post, "/resolve-ticket", Auth::bridgeTokenAtRouter},
    {Key::submitImages, Method::post, "/submit/images", Auth::bridgeTokenAtRouter},
    {Key::disabledPDFSubmit, Method::post, "/submit", Auth::publicEndpoint},
}};

// The patterns must stay the shared paths: a change of a constant shows up here at compile time.
static_assert(routeTable[0].pathPattern == BridgeAPIConstants::Path::health);
// These checks read fixed indices (0, 1, 6, 7, 8, 16 and 24), so inserting or reordering entries
// changes which spec each assert compares. Entries without an assert, such as the query patterns,
// are not tied to a constant here.
static_assert(routeTable[1].pathPattern == BridgeAPIConstants::Path::printTaskProtocolHello);
static_assert(routeTable[6].pathPattern == BridgeAPIConstants::Path::printTaskProtocolCancel);
static_assert(routeTable[7].pathPattern == BridgeAPIConstants::Path::pairingToken);
static_assert(routeTable[8].pathPattern == BridgeAPIConstants::LocalControlPath::printers);
static_assert(routeTable[16].pathPattern == BridgeAPIConstants::LocalControlPath::pairingRemoveAllDevices);
// Index 24 is disabledPDFSubmit, whose path must equal the legacy submit constant.
static_assert(routeTable[24].pathPattern == BridgeAPIConstants::Path::legacySubmit);

} // namespace

// subspan(1, 6) covers indices 1 through 6, printTaskProtocolHello to printTaskProtocolCancel. It
// relies on health being entry 0 and the six interop entries following it.
std::span<const BridgeAPIRouteSpec> printTaskInteropSpecs() { return std::span(routeTable).subspan(1, 6); }

// The whole table; unparsed and notFound have no entry, so they never appear.
std::span<const BridgeAPIRouteSpec> diagnosticSpecs() { return routeTable; }

// Linear scan of the 25 entries, where the first match wins. Each key appears at most once in the
// table, so the result is that key's only entry.
BridgeAPIRouteSpec routeSpec(BridgeAPIRouteKey key) {
    for (const BridgeAPIRouteSpec& candidate : routeTable)
        if (candidate.key == key) return candidate;
    // Only unparsed and notFound reach this fallback, since every other key has an entry. For
    // example, routeSpec(notFound) gives {notFound, "*", "*", publicEndpoint}.
    return {key, anyMethodOrPath, anyMethodOrPath, Auth::publicEndpoint};
}

} // namespace zephrin::BridgeAPIRouteRegistry
