// A small HTTP/1.1 client of 127.0.0.1 for the end-to-end tests: one request per connection, the
// whole reply read until the service closes the connection. Blocking; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin::testing {

struct LoopbackHTTPResponse {
    int statusCode = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;

    std::optional<std::string> header(const std::string& lowerCaseName) const;
};

// Sends method and target with headers ("Name: value") and body, and reads the reply. Throws
// std::runtime_error when nothing answers or the reply is not a complete HTTP response.
LoopbackHTTPResponse loopbackRequest(std::uint16_t port, std::string_view method, std::string_view target,
                                     const std::vector<std::string>& headers = {}, std::string_view body = {});

} // namespace zephrin::testing
