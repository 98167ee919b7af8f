// What the transport reads from a request head (declared body length, normalised headers), the
// client address of a connection, and the request identifier header that every response carries
// once a head was read. Stateless; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHead.hpp"

#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zephrin::LocalHTTPRequestContextMapper {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first "content-length" value (any letter case) as a decimal integer with an optional sign;
// 0 when absent, empty, malformed or beyond 64 bits.
std::int64_t declaredContentLength(const HeaderList& headers);

// Every name lower-cased; a later line with the same name replaces the earlier value.
std::map<std::string, std::string> normalizedHeaders(const HeaderList& headers);

// The peer's IP address without port; none when the socket has no remote address.
std::optional<std::string> clientAddress(const asio::ip::tcp::socket& socket);

// The response with an "x-zephrin-request-id" header: unchanged when it has one or when no head was
// read; otherwise the head's own identifier when it is safe, else a newly generated one.
HTTPResponse responseWithCorrelationHeader(HTTPResponse response, const std::optional<LocalHTTPRequestHead>& requestHead);

} // namespace zephrin::LocalHTTPRequestContextMapper
