// The head of a request as the parser delivered it: method, request target, HTTP version and the
// header lines in their order, names as sent; and what a response keeps of it once it is read.
// Plain values.
#pragma once

#include <optional>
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

// What the response to a request needs of its head: the version of the status line, and the client's
// request identifier when it is a safe one (none makes the response carry a generated one).
struct LocalHTTPResponseContext {
    int versionMajor = 1;
    int versionMinor = 1;
    std::optional<std::string> clientRequestID;
};

} // namespace zephrin
