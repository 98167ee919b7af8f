// One complete HTTP request as the transport hands it to the bridge API: method, raw request target,
// lower-cased headers, body and the peer's address. A plain value; copies share the body bytes.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPBody.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

struct HTTPRequest {
    std::string method;                          // as on the request line
    std::string path;                            // raw request target, query included, not decoded
    std::map<std::string, std::string> headers;  // lower-case names; the last value of a repeated header
    HTTPBody body;
    std::optional<std::string> clientAddress;    // IP text without port; none when the peer is unknown

    // The value of the first header whose name equals name without regard to case; none when absent.
    std::optional<std::string> headerValue(std::string_view name) const;
    // A copy whose headers hold value under the lower-cased name, replacing any earlier value stored
    // under that name in any letter case.
    HTTPRequest settingHeader(std::string_view name, std::string value) const;
};

// ASCII lower case of a header name.
std::string lowercasedHeaderName(std::string_view name);

// The value of the first header of the map whose name equals name without regard to case; none when
// absent. The raw value: not trimmed, an empty value an empty text.
std::optional<std::string> headerValue(const std::map<std::string, std::string>& headers, std::string_view name);

} // namespace zephrin
