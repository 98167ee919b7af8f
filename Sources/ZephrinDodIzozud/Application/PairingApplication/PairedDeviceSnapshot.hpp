// A paired phone as the API, the companion apps and the token check see it; never carries a token.
// A plain value; safe to copy and share.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zephrin {

struct PairedDeviceSnapshot {
    std::string deviceID;
    std::string deviceName;
    std::optional<std::string> clientAddress;
    std::chrono::system_clock::time_point pairedAt;
    std::chrono::system_clock::time_point lastSeenAt;

    friend bool operator==(const PairedDeviceSnapshot&, const PairedDeviceSnapshot&) = default;
};

} // namespace zephrin
