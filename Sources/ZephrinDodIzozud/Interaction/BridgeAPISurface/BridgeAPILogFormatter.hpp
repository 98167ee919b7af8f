// The standard-output lines of the bridge API's log, metrics and audit events: one line each, its
// tokens in a fixed order joined by single spaces, no time stamp and no quoting. Values are
// inserted as they are, made one bounded line (line breaks and control characters become spaces);
// an absent optional value is written "-", an empty text empty, durations with two decimals. The
// request path, the log message and the metric's reason code appear in no line. Pure; safe from any
// thread.
#pragma once

#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestEvents.hpp"

#include <string>

namespace zephrin::BridgeAPILogFormatter {

// "ZephrinDodIzozud api level=… request_id=… submission_id=… route=… method=… status=… reason=… duration_ms=…"
std::string logLine(const BridgeAPILogEvent& event);
// "ZephrinDodIzozud metric request_id=… submission_id=… route=… status=… duration_ms=… request_bytes=… response_bytes=…"
std::string metricLine(const BridgeAPIMetricsEvent& event);
// "ZephrinDodIzozud audit event=… outcome=… request_id=… submission_id=… route=… method=… client=… status=… reason=…"
std::string auditLine(const BridgeAPIAuditEvent& event);

} // namespace zephrin::BridgeAPILogFormatter
