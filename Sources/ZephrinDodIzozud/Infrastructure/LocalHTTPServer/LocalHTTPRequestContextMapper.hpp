// What the transport reads from a request head (declared body length, the request it describes), the
// client address of a connection, and the request identifier header that every response carries
// once a head was read. Stateless; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHead.hpp"

#include <sys/socket.h>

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

// Whether the body's framing is one the server decodes: no "transfer-encoding" line, or lines that
// together name exactly one coding, "chunked" (any letter case).
bool hasOnlyChunkedTransferCoding(const HeaderList& headers);

// Every name lower-cased; a later line with the same name replaces the earlier value.
std::map<std::string, std::string> normalizedHeaders(HeaderList headers);

// The request that head describes, with an empty body: its strings are taken over, not copied, and
// its headers normalised as normalizedHeaders does.
HTTPRequest requestFromHead(LocalHTTPRequestHead&& head, std::optional<std::string> clientAddress);

// What the response to request needs of its head: the given version and the request's own
// "x-zephrin-request-id" when it is a safe identifier.
LocalHTTPResponseContext responseContext(const HTTPRequest& request, int versionMajor, int versionMinor);

// The IP address without port of a peer as accept gives it; none when it is not an IP address.
std::optional<std::string> clientAddress(const sockaddr_storage& peer, socklen_t length);

// The response with an "x-zephrin-request-id" header: unchanged when it has one or when no head was
// read; otherwise the client's own identifier when it is safe, else a newly generated one. The body
// is moved along, never copied.
HTTPResponse responseWithCorrelationHeader(HTTPResponse response, const std::optional<LocalHTTPResponseContext>& context);

} // namespace zephrin::LocalHTTPRequestContextMapper
