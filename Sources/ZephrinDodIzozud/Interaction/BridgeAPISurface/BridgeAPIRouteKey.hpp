// The names of the bridge API's routes. A key's raw value is its case name, the route name of every
// API log, metrics, audit and diagnostics record. Constants only; safe from any thread.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace zephrin {

// In the order of the route table; `unparsed` names a request whose route could not be parsed.
enum class BridgeAPIRouteKey {
    unparsed,
    health,
    printTaskProtocolHello,
    printTaskProtocolValidate,
    printTaskProtocolUpload,
    printTaskProtocolSubmit,
    printTaskProtocolStatus,
    printTaskProtocolCancel,
    pairingToken,
    localPrinterStatus,
    localPrinterRefresh,
    localPrinterCapabilityRefresh,
    localPairingStatus,
    localPairingRefreshCode,
    localPairingEnable,
    localPairingDisable,
    localPairingRemoveDevice,
    localPairingRemoveAllDevices,
    diagnostics,
    qualityCapability,
    jobStatus,
    jobCancel,
    renderPWGRaster,
    resolveTicket,
    submitImages,
    disabledPDFSubmit,
    notFound,
};

inline constexpr RawValueTable<BridgeAPIRouteKey, 27> bridgeAPIRouteKeyRawValues{{{
    {BridgeAPIRouteKey::unparsed, "unparsed"},
    {BridgeAPIRouteKey::health, "health"},
    {BridgeAPIRouteKey::printTaskProtocolHello, "printTaskProtocolHello"},
    {BridgeAPIRouteKey::printTaskProtocolValidate, "printTaskProtocolValidate"},
    {BridgeAPIRouteKey::printTaskProtocolUpload, "printTaskProtocolUpload"},
    {BridgeAPIRouteKey::printTaskProtocolSubmit, "printTaskProtocolSubmit"},
    {BridgeAPIRouteKey::printTaskProtocolStatus, "printTaskProtocolStatus"},
    {BridgeAPIRouteKey::printTaskProtocolCancel, "printTaskProtocolCancel"},
    {BridgeAPIRouteKey::pairingToken, "pairingToken"},
    {BridgeAPIRouteKey::localPrinterStatus, "localPrinterStatus"},
    {BridgeAPIRouteKey::localPrinterRefresh, "localPrinterRefresh"},
    {BridgeAPIRouteKey::localPrinterCapabilityRefresh, "localPrinterCapabilityRefresh"},
    {BridgeAPIRouteKey::localPairingStatus, "localPairingStatus"},
    {BridgeAPIRouteKey::localPairingRefreshCode, "localPairingRefreshCode"},
    {BridgeAPIRouteKey::localPairingEnable, "localPairingEnable"},
    {BridgeAPIRouteKey::localPairingDisable, "localPairingDisable"},
    {BridgeAPIRouteKey::localPairingRemoveDevice, "localPairingRemoveDevice"},
    {BridgeAPIRouteKey::localPairingRemoveAllDevices, "localPairingRemoveAllDevices"},
    {BridgeAPIRouteKey::diagnostics, "diagnostics"},
    {BridgeAPIRouteKey::qualityCapability, "qualityCapability"},
    {BridgeAPIRouteKey::jobStatus, "jobStatus"},
    {BridgeAPIRouteKey::jobCancel, "jobCancel"},
    {BridgeAPIRouteKey::renderPWGRaster, "renderPWGRaster"},
    {BridgeAPIRouteKey::resolveTicket, "resolveTicket"},
    {BridgeAPIRouteKey::submitImages, "submitImages"},
    {BridgeAPIRouteKey::disabledPDFSubmit, "disabledPDFSubmit"},
    {BridgeAPIRouteKey::notFound, "notFound"},
}}};

// The case name of a key, e.g. "jobStatus".
constexpr std::string_view rawValue(BridgeAPIRouteKey key) { return bridgeAPIRouteKeyRawValues.rawValue(key); }
// The key whose case name equals text exactly (case-sensitive); none otherwise.
constexpr std::optional<BridgeAPIRouteKey> bridgeAPIRouteKeyFromRawValue(std::string_view text) {
    return bridgeAPIRouteKeyRawValues.fromRawValue(text);
}
// Every key in declaration order.
inline constexpr std::array<BridgeAPIRouteKey, 27> allBridgeAPIRouteKeys = bridgeAPIRouteKeyRawValues.allCases();

} // namespace zephrin
