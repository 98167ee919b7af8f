// The input and output of one raster render: the request's headers (names lower-cased) and image
// bytes, and the PWG raster file with the headers that describe it. Plain values; safe to copy.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

struct PWGRasterRenderRequest {
    std::map<std::string, std::string> headers;
    std::string body;

    // Lower-cases every header name.
    // Requires: the names are distinct after lower-casing.
    PWGRasterRenderRequest(const std::map<std::string, std::string>& headers, std::string body);

    // The value of the header whose lower-case name is name; none when it is missing.
    std::optional<std::string_view> header(std::string_view name) const;
};

struct PWGRasterRenderResult {
    std::string data;
    // The nine "X-Zephrin-PWG-" response headers, names in the case they are sent in.
    std::map<std::string, std::string> headers;
};

} // namespace zephrin
