// The part of the bridge's health reply that the companion programs read: message, version and
// uptime. Any other key of the reply is ignored. A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

struct BridgeHealthResponse {
    std::string message;
    std::optional<std::string> version;
    std::optional<std::int64_t> uptimeSeconds;

    // Decodes a health reply; throws JSONDecodingError when "message" is missing or a value is mistyped.
    static BridgeHealthResponse decode(std::string_view json);

    friend bool operator==(const BridgeHealthResponse&, const BridgeHealthResponse&) = default;
};

} // namespace zephrin
