// Derives the name phones see for a queue from the service or host part of its device address.
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zephrin::QueueResolverDisplayNameMapper {

// The part between "://" and the next "/", percent-decoded, without the DNS-SD printer service
// suffixes and trimmed of white space, "." and "/"; none when the address has no such part or
// nothing is left ("dnssd://Office%20Laser._ipp._tcp.local./" gives "Office Laser").
std::optional<std::string> serviceDisplayName(std::optional<std::string_view> deviceURI);

} // namespace zephrin::QueueResolverDisplayNameMapper
