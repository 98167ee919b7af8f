// A raw-socket (port 9100 style) printer address: host and TCP port. The host is normalised when
// the endpoint is made. A plain value; safe to copy and share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zephrin {

class BridgeSocketEndpoint {
public:
    // The host trimmed of white space and line breaks and lower-cased; the port unchanged.
    BridgeSocketEndpoint(std::string_view host, std::uint16_t port);

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }

    friend bool operator==(const BridgeSocketEndpoint&, const BridgeSocketEndpoint&) = default;

private:
    std::string host_;
    std::uint16_t port_;
};

} // namespace zephrin

template <>
struct std::hash<zephrin::BridgeSocketEndpoint> {
    std::size_t operator()(const zephrin::BridgeSocketEndpoint& endpoint) const noexcept {
        return std::hash<std::string>{}(endpoint.host()) * 31 + endpoint.port();
    }
};
