// The hook through which the service refuses a request at its head, before any byte of its body is
// read or stored: an unknown route, or a protected route without a valid token, is answered at once,
// so an anonymous client cannot make the bridge spool a large body. A plain value; its function is
// called on the connection event loops, from several at once.
//
// When a request's head is complete and its client is not locked out, screen gets the request as the
// provider would get it (method, raw target, lower-cased headers, client address) with an empty body,
// and gives:
//   - none: the request goes on as usual (body read within the limits, lockout checked again at the
//     end, provider called on its pool);
//   - a response: it is written at once as though the provider had given it (the request identifier
//     header is added when it has none, a 401 counts toward the lockout), the body is never stored,
//     and the provider is not called for this request.
// screen runs on the event loop, so it must answer quickly: a brief lock and a lookup in memory are
// fine; CUPS, disk reads or waiting on slow work are not. It must not throw: a throw is answered as a
// failed request (500 through the provider). An empty screen lets every head go on.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"

#include <functional>
#include <optional>

namespace zephrin {

struct LocalHTTPRequestHeadFilter {
    std::function<std::optional<HTTPResponse>(const HTTPRequest& head)> screen;

    // Lets every head go on.
    static LocalHTTPRequestHeadFilter admitAll() { return {}; }
};

} // namespace zephrin
