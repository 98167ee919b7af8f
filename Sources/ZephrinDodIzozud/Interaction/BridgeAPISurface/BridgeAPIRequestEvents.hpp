// The records that every answered request of the bridge API leaves: the audit event that names what
// was done, the log event and the metrics event, and the one-callback sinks through which they leave
// the API. Plain values; a sink's callback must be safe to call from several threads at once.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

// Names what an audited request did. Each enumerator needs a row in the table below, or it has no
// raw value.
enum class BridgeAPIAuditEventName {
    healthChecked,
    pairingTokenIssued,
    localPrinterStatusRead,
    localPrinterRefreshRequested,
    localPrinterCapabilityRefreshRequested,
    pairingManagementRead,
    pairingManagementChanged,
    pairedDeviceRemoved,
    pairedDevicesCleared,
    diagnosticsExported,
    qualityCapabilityRead,
    jobStatusRead,
    rasterRendered,
    ticketResolved,
    routeNotFound,
    authRejected,
    requestRejected,
    disabledPDFSubmitRejected,
    submitAccepted,
    jobCancelAccepted,
};

// The table has 20 rows, one per enumerator. Adding a name means adding a row and raising the
// count, which the raw values in audit lines rely on.
inline constexpr RawValueTable<BridgeAPIAuditEventName, 20> bridgeAPIAuditEventNameRawValues{{{
    {BridgeAPIAuditEventName::healthChecked, "health_checked"},
    {BridgeAPIAuditEventName::pairingTokenIssued, "pairing_token_issued"},
    {BridgeAPIAuditEventName::localPrinterStatusRead, "local_printer_status_read"},
    {BridgeAPIAuditEventName::localPrinterRefreshRequested, "local_printer_refresh_requested"},
    {BridgeAPIAuditEventName::localPrinterCapabilityRefreshRequested, "local_printer_capability_refresh_requested"},
    {BridgeAPIAuditEventName::pairingManagementRead, "pairing_management_read"},
    {BridgeAPIAuditEventName::pairingManagementChanged, "pairing_management_changed"},
    {BridgeAPIAuditEventName::pairedDeviceRemoved, "paired_device_removed"},
    {BridgeAPIAuditEventName::pairedDevicesCleared, "paired_devices_cleared"},
    {BridgeAPIAuditEventName::diagnosticsExported, "diagnostics_exported"},
    {BridgeAPIAuditEventName::qualityCapabilityRead, "quality_capability_read"},
    {BridgeAPIAuditEventName::jobStatusRead, "job_status_read"},
    {BridgeAPIAuditEventName::rasterRendered, "raster_rendered"},
    {BridgeAPIAuditEventName::ticketResolved, "ticket_resolved"},
    {BridgeAPIAuditEventName::routeNotFound, "route_not_found"},
    {BridgeAPIAuditEventName::authRejected, "auth_rejected"},
    {BridgeAPIAuditEventName::requestRejected, "request_rejected"},
    {BridgeAPIAuditEventName::disabledPDFSubmitRejected, "disabled_pdf_submit_rejected"},
    {BridgeAPIAuditEventName::submitAccepted, "submit_accepted"},
    {BridgeAPIAuditEventName::jobCancelAccepted, "job_cancel_accepted"},
}}};

constexpr std::string_view rawValue(BridgeAPIAuditEventName name) { return bridgeAPIAuditEventNameRawValues.rawValue(name); }
// Gives none for text that matches no row.
constexpr std::optional<BridgeAPIAuditEventName> bridgeAPIAuditEventNameFromRawValue(std::string_view text) {
    return bridgeAPIAuditEventNameRawValues.fromRawValue(text);
}

// The recorder picks rejected for a mapped error below status 500 and failed from 500 up.
enum class BridgeAPIAuditOutcome { accepted, rejected, failed };

inline constexpr RawValueTable<BridgeAPIAuditOutcome, 3> bridgeAPIAuditOutcomeRawValues{{{
    {BridgeAPIAuditOutcome::accepted, "accepted"},
    {BridgeAPIAuditOutcome::rejected, "rejected"},
    {BridgeAPIAuditOutcome::failed, "failed"},
}}};

constexpr std::string_view rawValue(BridgeAPIAuditOutcome outcome) { return bridgeAPIAuditOutcomeRawValues.rawValue(outcome); }

// One audited request. The path is the target without its query, the client address may be absent,
// and the reason code is an error code's raw value.
struct BridgeAPIAuditEvent {
    // These defaults are placeholders; the recorder always sets both fields.
    BridgeAPIAuditEventName name = BridgeAPIAuditEventName::requestRejected;
    BridgeAPIAuditOutcome outcome = BridgeAPIAuditOutcome::accepted;
    std::string requestID;
    std::optional<std::string> submissionID;
    std::string routeName;
    std::string method;
    std::string path;
    std::optional<std::string> clientAddress;
    int statusCode = 0;
    std::optional<std::string> reasonCode;

    // The defaulted equality compares every member in declaration order.
    friend bool operator==(const BridgeAPIAuditEvent&, const BridgeAPIAuditEvent&) = default;
};

// The recorder derives the level from the status: 500 and up is error, 400 to 499 is warning,
// anything lower is info.
enum class BridgeAPILogLevel { info, warning, error };

inline constexpr RawValueTable<BridgeAPILogLevel, 3> bridgeAPILogLevelRawValues{{{
    {BridgeAPILogLevel::info, "info"},
    {BridgeAPILogLevel::warning, "warning"},
    {BridgeAPILogLevel::error, "error"},
}}};

constexpr std::string_view rawValue(BridgeAPILogLevel level) { return bridgeAPILogLevelRawValues.rawValue(level); }

// One completed request for the log.
struct BridgeAPILogEvent {
    BridgeAPILogLevel level = BridgeAPILogLevel::info;
    std::string requestID;
    std::optional<std::string> submissionID;
    std::string routeName;
    std::string method;
    std::string path;
    int statusCode = 0;
    std::optional<std::string> reasonCode;
    double durationMilliseconds = 0;
    // The failure cause. When present, the formatter writes a separate failure line for it.
    std::optional<std::string> message;

    friend bool operator==(const BridgeAPILogEvent&, const BridgeAPILogEvent&) = default;
};

// One completed request for metrics. The byte counts are the sizes of the request and response
// bodies.
struct BridgeAPIMetricsEvent {
    std::string requestID;
    std::optional<std::string> submissionID;
    std::string routeName;
    std::string method;
    std::string path;
    int statusCode = 0;
    std::optional<std::string> reasonCode;
    double durationMilliseconds = 0;
    std::int64_t requestBodyBytes = 0;
    std::int64_t responseBodyBytes = 0;

    friend bool operator==(const BridgeAPIMetricsEvent&, const BridgeAPIMetricsEvent&) = default;
};

// Each sink wraps a single callback. The recorder skips an empty callback for the logger and the
// metrics.
struct BridgeAPIAuditSink {
    std::function<void(const BridgeAPIAuditEvent&)> record;
};

struct BridgeAPILogger {
    std::function<void(const BridgeAPILogEvent&)> record;
};

struct BridgeAPIMetricsRecorder {
    std::function<void(const BridgeAPIMetricsEvent&)> record;
};

} // namespace zephrin
