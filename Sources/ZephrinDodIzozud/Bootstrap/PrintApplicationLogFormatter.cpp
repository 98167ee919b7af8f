/*
 * Builds the print application's log, metric and audit lines. Each kind has its own fixed leading
 * tokens, and every optional value passes through cleanedValue. The event's fields are then
 * appended as key=value tokens, and everything is joined by single spaces. The token and
 * lineWithFields helpers serve all three builders, so a change to cleaning or field rendering
 * changes every kind of line.
 */
#include "ZephrinDodIzozud/Bootstrap/PrintApplicationLogFormatter.hpp"

#include "ZephrinBridgeShared/Support/TextJoining.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <string_view>

namespace zephrin::PrintApplicationLogFormatter {
namespace {

// key=cleaned value.
std::string token(std::string_view key, const std::optional<std::string>& value) { return std::string(key) + "=" + cleanedValue(value); }

// The tokens followed by the field tokens, as one line.
std::string lineWithFields(std::vector<std::string> tokens, const std::map<std::string, std::string>& fields) {
    // Fields come after the fixed tokens in the map's ascending key order; field keys are not
    // cleaned.
    for (std::string& part : fieldParts(fields)) tokens.push_back(std::move(part));
    return joined(tokens, " ");
}

} // namespace

std::string cleanedValue(const std::optional<std::string>& value) {
    // The emptiness test runs before trimming, so a value that trims to nothing is returned empty
    // rather than as "-".
    if (!value || value->empty()) return "-";
    std::string cleaned = trimmingWhitespaceAndNewlines(*value);
    // Only line feed, carriage return and space become "_", and tabs stay; for example "a b\nc"
    // gives "a_b_c".
    for (char& c : cleaned)
        if (c == '\n' || c == '\r' || c == ' ') c = '_';
    return cleaned;
}

std::vector<std::string> fieldParts(const std::map<std::string, std::string>& fields) {
    std::vector<std::string> parts;
    for (const auto& [key, value] : fields) parts.push_back(key + "=" + cleanedValue(value));
    return parts;
}

std::string logLine(const PrintApplicationLogEvent& event) {
    // The event name is written without cleaning, unlike the optional values after it.
    return lineWithFields({"ZephrinDodIzozud print_app", "level=" + std::string(rawValue(event.level)), "event=" + event.name,
                           token("queue", event.queueName), token("submission_id", event.submissionID), token("job_id", event.jobID),
                           token("message", event.message)},
                          event.fields);
}

std::string metricLine(const PrintApplicationMetricsEvent& event) {
    return lineWithFields({"ZephrinDodIzozud print_app_metric", "event=" + event.name, token("queue", event.queueName),
                           token("submission_id", event.submissionID), token("job_id", event.jobID)},
                          event.fields);
}

std::string auditLine(const PrintApplicationAuditEvent& event) {
    // Only the audit line carries an outcome and a reason token.
    return lineWithFields({"ZephrinDodIzozud print_app_audit", "event=" + std::string(rawValue(event.name)),
                           "outcome=" + std::string(rawValue(event.outcome)), token("queue", event.queueName),
                           token("submission_id", event.submissionID), token("job_id", event.jobID), token("reason", event.reasonCode)},
                          event.fields);
}

} // namespace zephrin::PrintApplicationLogFormatter
