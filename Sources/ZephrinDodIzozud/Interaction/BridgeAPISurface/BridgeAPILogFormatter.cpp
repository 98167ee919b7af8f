/*
 * Formats the bridge API's events as single text lines. Each line starts with a fixed prefix, and
 * the Line helper appends " key=value" tokens in call order, passing every value through
 * LogLineText::singleLine. The failure line is built the same way, then gets one bounded message
 * field from LogLineText::field.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILogFormatter.hpp"

#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

#include <cstdio>

namespace zephrin::BridgeAPILogFormatter {

namespace {

// Builds one line by appending to its text. Every add overload ends in the string_view version, so
// all values are cleaned the same way.
class Line {
public:
    explicit Line(std::string_view prefix) : text_(prefix) {}

    Line& add(std::string_view key, std::string_view value) {
        text_ += ' ';
        text_ += key;
        text_ += '=';
        text_ += LogLineText::singleLine(value);
        return *this;
    }
    Line& add(std::string_view key, const std::string& value) { return add(key, std::string_view(value)); }
    // An absent value is written as "-", so the token count of a line stays fixed.
    Line& add(std::string_view key, const std::optional<std::string>& value) { return add(key, value ? std::string_view(*value) : "-"); }
    // Status codes and byte counts arrive here and are written in plain decimal.
    Line& add(std::string_view key, std::int64_t value) { return add(key, std::to_string(value)); }
    Line& addMilliseconds(double value) {
        char text[64];
        // The value is rounded to two decimals, so 3.14159 is written as "3.14".
        std::snprintf(text, sizeof text, "%.2f", value);
        return add("duration_ms", std::string_view(text));
    }

    std::string text() const { return text_; }

private:
    std::string text_;
};

// A cause names a file and an error, and is rarely longer than this.
constexpr std::size_t messageCharacters = 400;

} // namespace

std::string logLine(const BridgeAPILogEvent& event) {
    return Line("ZephrinDodIzozud api")
        .add("level", rawValue(event.level))
        .add("request_id", event.requestID)
        .add("submission_id", event.submissionID)
        .add("route", event.routeName)
        .add("method", event.method)
        .add("status", event.statusCode)
        .add("reason", event.reasonCode)
        .addMilliseconds(event.durationMilliseconds)
        .text();
}

std::optional<std::string> failureLine(const BridgeAPILogEvent& event) {
    // Only an event that carries a message gets a failure line.
    if (!event.message) return std::nullopt;
    // The message is added through field rather than add, so it is quoted and bounded, unlike the
    // other values.
    return Line("ZephrinDodIzozud api_failure").add("request_id", event.requestID).add("route", event.routeName).text() + " " +
           LogLineText::field("message", *event.message, messageCharacters);
}

std::string metricLine(const BridgeAPIMetricsEvent& event) {
    return Line("ZephrinDodIzozud metric")
        .add("request_id", event.requestID)
        .add("submission_id", event.submissionID)
        .add("route", event.routeName)
        .add("status", event.statusCode)
        .addMilliseconds(event.durationMilliseconds)
        .add("request_bytes", event.requestBodyBytes)
        .add("response_bytes", event.responseBodyBytes)
        .text();
}

std::string auditLine(const BridgeAPIAuditEvent& event) {
    return Line("ZephrinDodIzozud audit")
        .add("event", rawValue(event.name))
        .add("outcome", rawValue(event.outcome))
        .add("request_id", event.requestID)
        .add("submission_id", event.submissionID)
        .add("route", event.routeName)
        .add("method", event.method)
        .add("client", event.clientAddress)
        .add("status", event.statusCode)
        .add("reason", event.reasonCode)
        .text();
}

} // namespace zephrin::BridgeAPILogFormatter
