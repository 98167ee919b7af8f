// The events the print application reports: a log event, a metrics event, an audit event for the seven
// auditable outcomes and a diagnostic event kept in memory, with the outputs that receive the first
// three. Fields and messages reach these records already redacted (PrintApplicationSupport). Plain
// values; an output must accept events from any thread.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

enum class PrintApplicationLogLevel { info, warning, error };

inline constexpr RawValueTable<PrintApplicationLogLevel, 3> printApplicationLogLevelRawValues{{{
    {PrintApplicationLogLevel::info, "info"},
    {PrintApplicationLogLevel::warning, "warning"},
    {PrintApplicationLogLevel::error, "error"},
}}};

constexpr std::string_view rawValue(PrintApplicationLogLevel level) { return printApplicationLogLevelRawValues.rawValue(level); }

enum class PrintApplicationAuditEventName {
    imageBundleSubmitReceived,
    imageBundleDryRunAccepted,
    imageBundleSubmitAccepted,
    imageBundleSubmitReused,
    ticketValidationAccepted,
    jobCancellationRequested,
    jobCancellationAccepted,
};

inline constexpr RawValueTable<PrintApplicationAuditEventName, 7> printApplicationAuditEventNameRawValues{{{
    {PrintApplicationAuditEventName::imageBundleSubmitReceived, "image_bundle_submit_received"},
    {PrintApplicationAuditEventName::imageBundleDryRunAccepted, "image_bundle_dry_run_accepted"},
    {PrintApplicationAuditEventName::imageBundleSubmitAccepted, "image_bundle_submit_accepted"},
    {PrintApplicationAuditEventName::imageBundleSubmitReused, "image_bundle_submit_reused"},
    {PrintApplicationAuditEventName::ticketValidationAccepted, "ticket_validation_accepted"},
    {PrintApplicationAuditEventName::jobCancellationRequested, "job_cancellation_requested"},
    {PrintApplicationAuditEventName::jobCancellationAccepted, "job_cancellation_accepted"},
}}};

constexpr std::string_view rawValue(PrintApplicationAuditEventName name) {
    return printApplicationAuditEventNameRawValues.rawValue(name);
}

// Every audit event the print application emits is accepted; the other two exist in the vocabulary.
enum class PrintApplicationAuditOutcome { accepted, rejected, failed };

inline constexpr RawValueTable<PrintApplicationAuditOutcome, 3> printApplicationAuditOutcomeRawValues{{{
    {PrintApplicationAuditOutcome::accepted, "accepted"},
    {PrintApplicationAuditOutcome::rejected, "rejected"},
    {PrintApplicationAuditOutcome::failed, "failed"},
}}};

constexpr std::string_view rawValue(PrintApplicationAuditOutcome outcome) {
    return printApplicationAuditOutcomeRawValues.rawValue(outcome);
}

// The queue, submission and job an event is about, unchanged (not shortened).
struct PrintApplicationEventIdentifiers {
    std::optional<std::string> queueName = std::nullopt;
    std::optional<std::string> submissionID = std::nullopt;
    std::optional<std::string> jobID = std::nullopt;

    friend bool operator==(const PrintApplicationEventIdentifiers&, const PrintApplicationEventIdentifiers&) = default;
};

struct PrintApplicationLogEvent {
    PrintApplicationLogLevel level = PrintApplicationLogLevel::info;
    std::string name;
    std::optional<std::string> queueName;
    std::optional<std::string> submissionID;
    std::optional<std::string> jobID;
    std::optional<std::string> message;
    std::map<std::string, std::string> fields;

    friend bool operator==(const PrintApplicationLogEvent&, const PrintApplicationLogEvent&) = default;
};

struct PrintApplicationMetricsEvent {
    std::string name;
    std::optional<std::string> queueName;
    std::optional<std::string> submissionID;
    std::optional<std::string> jobID;
    std::map<std::string, std::string> fields;

    friend bool operator==(const PrintApplicationMetricsEvent&, const PrintApplicationMetricsEvent&) = default;
};

struct PrintApplicationAuditEvent {
    PrintApplicationAuditEventName name = PrintApplicationAuditEventName::imageBundleSubmitReceived;
    PrintApplicationAuditOutcome outcome = PrintApplicationAuditOutcome::accepted;
    std::optional<std::string> queueName;
    std::optional<std::string> submissionID;
    std::optional<std::string> jobID;
    std::optional<std::string> reasonCode;
    std::map<std::string, std::string> fields;

    friend bool operator==(const PrintApplicationAuditEvent&, const PrintApplicationAuditEvent&) = default;
};

// The in-memory form of an event: the identifiers are replaced by their diagnostic identifiers
// ("queue-" and eight hexadecimal digits), never the names themselves.
struct PrintApplicationDiagnosticEvent {
    std::chrono::system_clock::time_point recordedAt;
    std::string name;
    std::optional<std::string> queueName;
    std::optional<std::string> submissionID;
    std::optional<std::string> jobID;
    std::optional<std::string> message;
    std::map<std::string, std::string> fields;

    // The keys "recordedAt" (ISO 8601 with milliseconds), "name", "queueName", "submissionID",
    // "jobID", "message" and "fields"; absent optional ones are left out.
    nlohmann::ordered_json toJSON() const;
    // Throws JSONDecodingError when a required key is missing or a value is mistyped.
    static PrintApplicationDiagnosticEvent fromJSON(const nlohmann::json& object);

    friend bool operator==(const PrintApplicationDiagnosticEvent&, const PrintApplicationDiagnosticEvent&) = default;
};

struct PrintApplicationLogger {
    std::function<void(const PrintApplicationLogEvent&)> record;
};

struct PrintApplicationMetricsRecorder {
    std::function<void(const PrintApplicationMetricsEvent&)> record;
};

struct PrintApplicationAuditSink {
    std::function<void(const PrintApplicationAuditEvent&)> record;
};

} // namespace zephrin
