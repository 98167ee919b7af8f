// The audit record of each decision the pairing service takes about a code, a device token or the
// paired phones, and the sink it is handed to. Plain values; a sink is called from any thread and
// must return quickly without calling back into the pairing service.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin {

enum class PairingAuditEventName {
    pairingTokenIssued,
    pairingTokenRejected,
    pairingCodeRejected,
    pairingSessionExpired,
    pairingAttemptsExceeded,
    pairingUnavailable,
    pairingSessionRotated,
    pairingAvailabilityChanged,
    pairedDeviceRemoved,
    pairedDevicesCleared,
};

inline constexpr RawValueTable<PairingAuditEventName, 10> pairingAuditEventNameTable{{{
    {PairingAuditEventName::pairingTokenIssued, "pairing_token_issued"},
    {PairingAuditEventName::pairingTokenRejected, "pairing_token_rejected"},
    {PairingAuditEventName::pairingCodeRejected, "pairing_code_rejected"},
    {PairingAuditEventName::pairingSessionExpired, "pairing_session_expired"},
    {PairingAuditEventName::pairingAttemptsExceeded, "pairing_attempts_exceeded"},
    {PairingAuditEventName::pairingUnavailable, "pairing_unavailable"},
    {PairingAuditEventName::pairingSessionRotated, "pairing_session_rotated"},
    {PairingAuditEventName::pairingAvailabilityChanged, "pairing_availability_changed"},
    {PairingAuditEventName::pairedDeviceRemoved, "paired_device_removed"},
    {PairingAuditEventName::pairedDevicesCleared, "paired_devices_cleared"},
}}};

enum class PairingAuditOutcome { accepted, rejected };

inline constexpr RawValueTable<PairingAuditOutcome, 2> pairingAuditOutcomeTable{{{
    {PairingAuditOutcome::accepted, "accepted"},
    {PairingAuditOutcome::rejected, "rejected"},
}}};

constexpr std::string_view rawValue(PairingAuditEventName name) { return pairingAuditEventNameTable.rawValue(name); }
constexpr std::string_view rawValue(PairingAuditOutcome outcome) { return pairingAuditOutcomeTable.rawValue(outcome); }

struct PairingAuditEvent {
    PairingAuditEventName name;
    PairingAuditOutcome outcome;
    // The normalised device identifier a token request carried; absent for other events.
    std::optional<std::string> deviceID;
    // The normalised address a token request came from; absent for other events.
    std::optional<std::string> clientAddress;
    // A short kebab-case reason, a rotation reason, a removed identifier or "removed-<count>".
    std::optional<std::string> reasonCode;
    std::chrono::system_clock::time_point occurredAt;

    friend bool operator==(const PairingAuditEvent&, const PairingAuditEvent&) = default;
};

struct PairingAuditSink {
    std::function<void(const PairingAuditEvent&)> record;

    // The sink that discards every event.
    static PairingAuditSink noop() {
        return PairingAuditSink{[](const PairingAuditEvent&) {}};
    }
};

} // namespace zephrin
