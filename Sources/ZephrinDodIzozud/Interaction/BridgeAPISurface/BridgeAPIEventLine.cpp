/*
 * Builds the single text line of each log, metrics and audit event. A small builder starts from a
 * fixed prefix and appends a space and a "key=value" field per call, in call order, with
 * LogLineText::field formatting each pair. A shared template writes the request fields that log
 * and metrics lines have in common, so both list them in the same order. Absent optional fields
 * are left out entirely, key included.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIEventLine.hpp"

#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

#include <cstdio>

namespace zephrin::BridgeAPIEventLine {

namespace {

class Line {
public:
    explicit Line(std::string_view prefix) : text_(prefix) {}

    Line& add(std::string_view key, std::string_view value) {
        text_ += ' ';
        text_ += LogLineText::field(key, value);
        return *this;
    }
    Line& addIfPresent(std::string_view key, const std::optional<std::string>& value) {
        if (value) add(key, *value);
        return *this;
    }
    // Integers go through to_string; for example, status 404 becomes "404".
    Line& add(std::string_view key, std::int64_t value) { return add(key, std::to_string(value)); }
    // One decimal place: 12.345 becomes "12.3". snprintf cuts a longer text to fit the 32-byte
    // buffer rather than overrunning it.
    Line& addMilliseconds(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", value);
        return add("duration_ms", std::string_view(text));
    }

    std::string text() const { return text_; }

private:
    std::string text_;
};

// The fields that the log and metrics events share, in line order.
template <class Event>
Line& addRequestFields(Line& line, const Event& event) {
    return line.add("request_id", event.requestID)
        .addIfPresent("submission_id", event.submissionID)
        .add("route", event.routeName)
        .add("method", event.method)
        .add("path", event.path)
        .add("status", event.statusCode)
        .addIfPresent("reason", event.reasonCode)
        .addMilliseconds(event.durationMilliseconds);
}

} // namespace

std::string log(const BridgeAPILogEvent& event) {
    Line line("ZephrinDodIzozud api");
    // The level sits right after the prefix, before the shared request fields.
    line.add("level", rawValue(event.level));
    return addRequestFields(line, event).addIfPresent("message", event.message).text();
}

std::string metric(const BridgeAPIMetricsEvent& event) {
    Line line("ZephrinDodIzozud metric");
    // Body sizes come after the duration, at the end of the line.
    return addRequestFields(line, event).add("request_bytes", event.requestBodyBytes).add("response_bytes", event.responseBodyBytes).text();
}

// Builds its fields directly rather than through addRequestFields: there is no duration, and the
// optional client address sits between path and status.
std::string audit(const BridgeAPIAuditEvent& event) {
    return Line("ZephrinDodIzozud audit")
        .add("event", rawValue(event.name))
        .add("outcome", rawValue(event.outcome))
        .add("request_id", event.requestID)
        .addIfPresent("submission_id", event.submissionID)
        .add("route", event.routeName)
        .add("method", event.method)
        .add("path", event.path)
        .addIfPresent("client", event.clientAddress)
        .add("status", event.statusCode)
        .addIfPresent("reason", event.reasonCode)
        .text();
}

} // namespace zephrin::BridgeAPIEventLine
