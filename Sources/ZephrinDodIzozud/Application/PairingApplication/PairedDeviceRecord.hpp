// One paired phone as the device store keeps it, and the JSON form of the stored list. The device
// token itself is never kept: only its SHA-256 digest, against which a presented token is checked.
// A plain value; safe to copy and share.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceSnapshot.hpp"

namespace zephrin {

struct PairedDeviceRecord {
    // The phone's identity; the registry holds at most one record per identifier.
    std::string deviceID;
    std::string deviceName;
    // The network address the phone paired from.
    std::optional<std::string> clientAddress;
    // SHA-256 of the device token, 64 lower-case hexadecimal digits.
    std::string tokenDigest;
    // The first pairing under this identifier.
    std::chrono::system_clock::time_point pairedAt;
    // The last pairing or the last accepted token.
    std::chrono::system_clock::time_point lastSeenAt;
    // A revoked record is neither accepted nor listed.
    std::optional<std::chrono::system_clock::time_point> revokedAt;

    // The record without its token digest.
    PairedDeviceSnapshot snapshot() const { return {deviceID, deviceName, clientAddress, pairedAt, lastSeenAt}; }

    friend bool operator==(const PairedDeviceRecord&, const PairedDeviceRecord&) = default;
};

// The JSON array of records: one object per record with "deviceID", "deviceName", "clientAddress"
// (left out when absent), "tokenSHA256", "pairedAt", "lastSeenAt" and "revokedAt" (left out when
// absent); dates are seconds since 2001-01-01 00:00:00 UTC.
std::string encodePairedDeviceRecords(const std::vector<PairedDeviceRecord>& records);

// Reads the JSON array of records. Throws JSONDecodingError when the text is not such an array, a
// required key is missing or of the wrong type, a digest is not 64 lower-case hexadecimal digits or
// a date is out of range; the optional keys may be missing or null.
std::vector<PairedDeviceRecord> decodePairedDeviceRecords(std::string_view text);

} // namespace zephrin
