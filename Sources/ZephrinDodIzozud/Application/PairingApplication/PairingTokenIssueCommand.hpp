// A phone's request for a device token and the answer it gets. Plain values; safe to copy and share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceSnapshot.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingClientDescriptor.hpp"

namespace zephrin {

struct PairingTokenIssueCommand {
    // The pairing code exactly as the phone sent it.
    std::optional<std::string> submittedCode;
    PairingClientDescriptor client;

    friend bool operator==(const PairingTokenIssueCommand&, const PairingTokenIssueCommand&) = default;
};

struct PairingTokenIssueResult {
    // The device token; it exists only in this answer and is never stored.
    std::string token;
    PairedDeviceSnapshot pairedDevice;
    // Always 0: device tokens do not expire.
    std::int64_t expiresInSeconds = 0;

    friend bool operator==(const PairingTokenIssueResult&, const PairingTokenIssueResult&) = default;
};

} // namespace zephrin
