// The HTTP request as the print application sees it: the header names and raw values exactly as the
// HTTP server delivered them (names lower-cased), and the whole body, shared with the request and
// never copied (a large body stays in its mapped spool file). A plain value; copies share the body.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPBody.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

struct PrintApplicationRequestEnvelope {
    std::map<std::string, std::string> headers;
    HTTPBody body;

    // The raw value (not trimmed, not decoded) of the first header whose whole name equals name without
    // regard to letter case; none when no name matches. An empty value is an empty text.
    std::optional<std::string> headerValue(std::string_view name) const;
};

} // namespace zephrin
