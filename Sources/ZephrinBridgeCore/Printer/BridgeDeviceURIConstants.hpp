// The device-address vocabulary of printer matching: URI schemes, the serial query key, the DNS-SD
// printer service types in the order they are tried, and the raw-socket default port. Constants
// only; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zephrin {

namespace BridgeDeviceURIScheme {
inline constexpr std::string_view dnssd = "dnssd://";
inline constexpr std::string_view socket = "socket://";
} // namespace BridgeDeviceURIScheme

namespace BridgeDeviceURIQueryKey {
inline constexpr std::string_view serial = "serial";
} // namespace BridgeDeviceURIQueryKey

namespace BridgeDNSSDServiceType {
inline constexpr std::string_view pdlDatastreamTCP = "_pdl-datastream._tcp";
inline constexpr std::string_view ippsTCP = "_ipps._tcp";
inline constexpr std::string_view ippTCP = "_ipp._tcp";
inline constexpr std::string_view printerTCP = "_printer._tcp";
// Tried in this order, so "_ipps._tcp" is found before "_ipp._tcp" could be.
inline constexpr std::array<std::string_view, 4> matchOrder{pdlDatastreamTCP, ippsTCP, ippTCP, printerTCP};
} // namespace BridgeDNSSDServiceType

namespace BridgeSocketDefault {
inline constexpr std::uint16_t port = 9100;
} // namespace BridgeSocketDefault

} // namespace zephrin
