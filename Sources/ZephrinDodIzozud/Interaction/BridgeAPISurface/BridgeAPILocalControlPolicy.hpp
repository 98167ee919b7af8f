// Who may call the local-control routes: a client on the loopback address, with a request that a
// web page cannot have sent. Pure functions; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zephrin::BridgeAPILocalControlPolicy {

// True for "localhost" and "::1" (trimmed, any letter case), for "::ffff:" followed by an IPv4
// loopback address, and for an IPv4 loopback address with an optional ":port"; false for no address.
bool isLoopback(const std::optional<std::string>& address);

// True for four decimal parts, the first "127", each 0 to 255 written without sign or leading zero;
// empty parts are dropped and a ":port" after the address is ignored.
bool isIPv4Loopback(std::string_view address);

// True when a browser may have sent the request: it carries an "Origin" header (browsers send one
// with cross-origin requests; the companion apps never do), or a "Host" header that names anything
// but a loopback address or "localhost", with or without a port (a name that a web page made
// resolve to 127.0.0.1).
bool isBrowserBorne(const HTTPRequest& request);

} // namespace zephrin::BridgeAPILocalControlPolicy
