// What the body of a bridge API request may take, decided at its head from the method and the path
// without its query (as the work classifier decides): the routes that carry a photo bundle, a unit or
// an image to render keep the server's whole body limit and request time-out; the interop routes
// that carry one JSON message get that message's cap; every other route reads no body and gets a
// small limit. A body of either small kind must arrive within a short time, so that a client that
// trickles it cannot hold a connection for the whole request time-out. The bodies of one paired phone
// (one device token) share one part of the server's spool room, wherever the phone connects from.
// Pure; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHeadFilter.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zephrin::BridgeAPIRequestBodyAllowance {

// The limit of a route that reads no body: room for a stray small body, nothing to hold a slot with.
inline constexpr std::int64_t bodilessRouteLimitBytes = 16 * 1024;
// How long a small body may take from its head.
inline constexpr std::int64_t smallBodyTimeoutMilliseconds = 10000;

// None for a route that keeps the server's limit and time-out.
std::optional<LocalHTTPRequestBodyAllowance> forHead(const HTTPRequest& head);

// The phone a head comes from: the digest of its device token, none without one. A token that
// is not a paired phone's never gets this far on a route that takes a large body.
std::optional<std::string> spoolOwner(const HTTPRequest& head);

} // namespace zephrin::BridgeAPIRequestBodyAllowance
