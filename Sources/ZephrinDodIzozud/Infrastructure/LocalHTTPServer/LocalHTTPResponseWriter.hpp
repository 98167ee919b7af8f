// Turns an HTTPResponse into what goes on the wire: status line with reason phrase, Content-Type,
// Content-Length and Connection: close first, then the response's own headers in natural name order,
// then the body. Stateless; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHead.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zephrin {

struct LocalHTTPResponseParts {
    struct Head {
        int versionMajor = 1;
        int versionMinor = 1;
        int statusCode = 200;
        std::string reasonPhrase;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    Head head;
    std::string body;
    // Sent after body: the response's mapped file body.
    HTTPBody fileBody;
};

namespace LocalHTTPResponseWriter {

// The reason phrase of the status codes the bridge answers with; "Error" for any other.
std::string_view reasonPhrase(int statusCode);

// The response's head and body; the HTTP version follows the request's head, 1.1 when none was read.
LocalHTTPResponseParts makeParts(HTTPResponse response, const std::optional<LocalHTTPResponseContext>& context);

// The status line and header lines of head, ending with the empty line.
std::string serializedHead(const LocalHTTPResponseParts::Head& head);

// Ordering of header names as a file browser orders names: letters without regard to case, runs
// of digits by numeric value. True when a sorts before b.
bool naturalNameLess(std::string_view a, std::string_view b);

} // namespace LocalHTTPResponseWriter
} // namespace zephrin
