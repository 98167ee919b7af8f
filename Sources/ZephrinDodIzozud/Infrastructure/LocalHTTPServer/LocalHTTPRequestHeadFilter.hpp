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
// For a head that goes on, bodyAllowance may narrow what its body may take: a route that takes no
// body or a small one has no use for the server's whole limit or its whole request time-out, and a
// slow client must not hold a connection on it that long. None (or an empty bodyAllowance) leaves
// the server's limit and time-out; the narrower of each applies. spoolOwner names the client a head
// comes from (say, by its credentials), whose bodies share one part of the spool budget; none (or an
// empty spoolOwner) counts them by the client's address.
// Both run on the event loop, so they must answer quickly: a brief lock and a lookup in memory are
// fine; CUPS, disk reads or waiting on slow work are not. screen must not throw: a throw is answered
// as a failed request (500 through the provider); neither may bodyAllowance or spoolOwner. An empty
// screen lets every head go on.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zephrin {

// What a request's body may take: at most maximumBytes, all of it within timeoutMilliseconds of
// the head.
struct LocalHTTPRequestBodyAllowance {
    std::int64_t maximumBytes = 0;
    std::int64_t timeoutMilliseconds = 0;
};

struct LocalHTTPRequestHeadFilter {
    std::function<std::optional<HTTPResponse>(const HTTPRequest& head)> screen;
    std::function<std::optional<LocalHTTPRequestBodyAllowance>(const HTTPRequest& head)> bodyAllowance;
    std::function<std::optional<std::string>(const HTTPRequest& head)> spoolOwner;

    // Lets every head go on.
    static LocalHTTPRequestHeadFilter admitAll() { return {}; }
};

} // namespace zephrin
