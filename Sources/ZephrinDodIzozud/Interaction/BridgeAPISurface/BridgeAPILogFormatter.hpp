// The standard-output lines of the bridge API's log, metrics and audit events: one line each, its
// tokens in a fixed order joined by single spaces, no time stamp and no quoting. Values are
// inserted as they are, made one bounded line (line breaks and control characters become spaces);
// an absent optional value is written "-", an empty text empty, durations with two decimals. The
// request path and the metric's reason code appear in no line. A failure of the bridge itself has
// its cause (the log event's message) on a line of its own, written beside its api line, where the
// message is one quoted field with local paths redacted. Pure; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestEvents.hpp"

#include <optional>
#include <string>

namespace zephrin::BridgeAPILogFormatter {

// "ZephrinDodIzozud api level=… request_id=… submission_id=… route=… method=… status=… reason=… duration_ms=…"
std::string logLine(const BridgeAPILogEvent& event);
// "ZephrinDodIzozud api_failure request_id=… route=… message=\"…\"", or none when the event has no message.
std::optional<std::string> failureLine(const BridgeAPILogEvent& event);
// "ZephrinDodIzozud metric request_id=… submission_id=… route=… status=… duration_ms=… request_bytes=… response_bytes=…"
std::string metricLine(const BridgeAPIMetricsEvent& event);
// "ZephrinDodIzozud audit event=… outcome=… request_id=… submission_id=… route=… method=… client=… status=… reason=…"
std::string auditLine(const BridgeAPIAuditEvent& event);

} // namespace zephrin::BridgeAPILogFormatter
