// The phone that asks for a device token, as read from the pairing request, and the rule that
// cleans its name and address. A plain value; safe to copy and share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zephrin {

struct PairingClientDescriptor {
    // Already normalised by PairingDeviceIdentifierPolicy::normalized.
    std::optional<std::string> deviceID;
    // Already normalised by PairingClientDescriptor::normalized.
    std::optional<std::string> deviceName;
    // Already normalised by PairingClientDescriptor::normalized.
    std::optional<std::string> clientAddress;

    // A display name or address as single-spaced text without control or format characters, cut to
    // maxLength user-perceived characters; none when value is absent or blank. Invalid UTF-8 bytes
    // become U+FFFD. Invisible characters are removed before the words are joined; a value of them
    // alone gives an empty text, not none.
    static std::optional<std::string> normalized(const std::optional<std::string>& value, std::size_t maxLength);

    friend bool operator==(const PairingClientDescriptor&, const PairingClientDescriptor&) = default;
};

} // namespace zephrin
