// The TXT keys and values that local discovery writes, taken from the shared API vocabulary so
// that phones and bridge read the same texts. Compile-time constants; safe from any thread.
#pragma once

#include <string_view>

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

namespace zephrin::LocalDiscoveryWireConstants {

namespace TXT {
inline constexpr std::string_view bridge = BridgeAPIConstants::BonjourTXT::bridge;
inline constexpr std::string_view helperID = BridgeAPIConstants::BonjourTXT::helperID;
inline constexpr std::string_view queue = BridgeAPIConstants::BonjourTXT::queue;
inline constexpr std::string_view display = BridgeAPIConstants::BonjourTXT::display;
inline constexpr std::string_view model = BridgeAPIConstants::BonjourTXT::model;
inline constexpr std::string_view type = BridgeAPIConstants::BonjourTXT::type;
inline constexpr std::string_view version = BridgeAPIConstants::BonjourTXT::version;
inline constexpr std::string_view statusSchema = BridgeAPIConstants::BonjourTXT::statusSchema;
inline constexpr std::string_view discoverySchema = BridgeAPIConstants::BonjourTXT::discoverySchema;
inline constexpr std::string_view supportsRecoverablePause = BridgeAPIConstants::BonjourTXT::supportsRecoverablePause;
inline constexpr std::string_view auth = BridgeAPIConstants::BonjourTXT::auth;
inline constexpr std::string_view pairingEndpoint = BridgeAPIConstants::BonjourTXT::pairingEndpoint;
inline constexpr std::string_view serviceRole = BridgeAPIConstants::BonjourTXT::serviceRole;
inline constexpr std::string_view printerCount = BridgeAPIConstants::BonjourTXT::printerCount;
} // namespace TXT

namespace Schema {
inline constexpr std::string_view statusVersion = BridgeAPIConstants::SchemaVersion::statusV2;
} // namespace Schema

namespace Value {
inline constexpr std::string_view enabled = BridgeAPIConstants::Flag::enabled;
inline constexpr std::string_view disabled = BridgeAPIConstants::Flag::disabled;
inline constexpr std::string_view tokenAuth = BridgeAPIConstants::ResponseValue::tokenAuth;
} // namespace Value

} // namespace zephrin::LocalDiscoveryWireConstants
