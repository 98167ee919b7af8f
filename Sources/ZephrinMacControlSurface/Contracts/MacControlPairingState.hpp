// The pairing state that every pairing-management route of the service answers with, and the paired
// phones inside it, decoded strictly from the reply's JSON. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zephrin {

struct MacControlPairedDevice {
    std::string deviceID;
    std::string deviceName;
    std::string clientAddress;
    std::string pairedAt;
    std::string lastSeenAt;

    const std::string& id() const { return deviceID; }
    // Throws JSONDecodingError when a key is missing, null or not a string.
    static MacControlPairedDevice fromJSON(const nlohmann::json& object);

    friend bool operator==(const MacControlPairedDevice&, const MacControlPairedDevice&) = default;
};

struct MacControlPairingState {
    std::string message;
    std::string pairingCode;
    std::string pairingCodeExpiresAt;
    bool pairingAllowed = false;
    std::int64_t failedAttempts = 0;
    std::string lockedUntil;
    std::int64_t deviceCount = 0;
    std::vector<MacControlPairedDevice> pairedDevices;
    bool pairedDevicesLoaded = true;   // an absent or null "paired_devices_loaded" reads as true

    // The code as "123 456" when it has exactly six user-perceived characters; unchanged otherwise.
    std::string displayCode() const;

    // Decodes a reply; throws JSONDecodingError when it is not valid JSON or a required key is
    // missing, null or mistyped. Keys it does not know are ignored.
    static MacControlPairingState decode(std::string_view json);

    friend bool operator==(const MacControlPairingState&, const MacControlPairingState&) = default;
};

} // namespace zephrin
