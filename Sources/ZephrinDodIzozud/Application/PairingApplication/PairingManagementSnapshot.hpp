// The pairing state that every management operation reports to the companion apps.
// A plain value; safe to copy and share.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceSnapshot.hpp"

namespace zephrin {

struct PairingManagementSnapshot {
    std::string displayCode;
    std::chrono::system_clock::time_point codeExpiresAt;
    // Wrong codes counted against the current session.
    int failedAttempts = 0;
    // End of the current session's lockout; kept after it ends until the next token request or rotation.
    std::optional<std::chrono::system_clock::time_point> lockedUntil;
    bool isPairingAllowed = false;
    // Most recently seen first.
    std::vector<PairedDeviceSnapshot> pairedDevices;
    // False when the device store has not been read, so an empty list means "not read" rather than
    // "no phone paired".
    bool pairedDevicesLoaded = false;

    friend bool operator==(const PairingManagementSnapshot&, const PairingManagementSnapshot&) = default;
};

} // namespace zephrin
