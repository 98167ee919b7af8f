// The reason codes that the control library reports in, and the outcomes of its audit events. Both
// travel as fixed texts (their raw values). Immutable; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin {

enum class MacControlErrorCode {
    invalidEndpoint,
    transportFailed,
    unexpectedStatus,
    invalidResponse,
    commandFailed,
    commandTimedOut,
    launchAgentMissingConfiguration,
};

inline constexpr RawValueTable<MacControlErrorCode, 7> macControlErrorCodeTable{{{
    {MacControlErrorCode::invalidEndpoint, "mac-control-invalid-endpoint"},
    {MacControlErrorCode::transportFailed, "mac-control-transport-failed"},
    {MacControlErrorCode::unexpectedStatus, "mac-control-unexpected-status"},
    {MacControlErrorCode::invalidResponse, "mac-control-invalid-response"},
    {MacControlErrorCode::commandFailed, "mac-control-command-failed"},
    {MacControlErrorCode::commandTimedOut, "mac-control-command-timed-out"},
    {MacControlErrorCode::launchAgentMissingConfiguration, "mac-control-launch-agent-missing-configuration"},
}}};

constexpr std::string_view rawValue(MacControlErrorCode code) { return macControlErrorCodeTable.rawValue(code); }
// The code whose raw value equals text exactly (case-sensitive); none otherwise.
constexpr std::optional<MacControlErrorCode> macControlErrorCodeFromRawValue(std::string_view text) {
    return macControlErrorCodeTable.fromRawValue(text);
}

enum class MacControlAuditOutcome { accepted, rejected, succeeded, failed };

inline constexpr RawValueTable<MacControlAuditOutcome, 4> macControlAuditOutcomeTable{{{
    {MacControlAuditOutcome::accepted, "accepted"},
    {MacControlAuditOutcome::rejected, "rejected"},
    {MacControlAuditOutcome::succeeded, "succeeded"},
    {MacControlAuditOutcome::failed, "failed"},
}}};

constexpr std::string_view rawValue(MacControlAuditOutcome outcome) { return macControlAuditOutcomeTable.rawValue(outcome); }
constexpr std::optional<MacControlAuditOutcome> macControlAuditOutcomeFromRawValue(std::string_view text) {
    return macControlAuditOutcomeTable.fromRawValue(text);
}

} // namespace zephrin
