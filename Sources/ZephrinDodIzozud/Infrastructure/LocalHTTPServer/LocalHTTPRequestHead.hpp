// The head of a request as the parser delivered it: method, request target, HTTP version and the
// header lines in their order, names as sent. A plain value.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zephrin {

struct LocalHTTPRequestHead {
    std::string method;
    std::string target;
    int versionMajor = 1;
    int versionMinor = 1;
    std::vector<std::pair<std::string, std::string>> headers;
};

} // namespace zephrin
