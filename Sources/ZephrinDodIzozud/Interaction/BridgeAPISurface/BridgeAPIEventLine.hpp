// The standard-output lines of the bridge API's log, metrics and audit events: one line each, the
// event's fields as key=value pairs, every text made one bounded line with local paths redacted.
// Pure; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestEvents.hpp"

#include <string>

namespace zephrin::BridgeAPIEventLine {

// "ZephrinDodIzozud api level=… request_id=… route=… method=… path=… status=… duration_ms=…" and the
// optional submission identifier, reason code and message.
std::string log(const BridgeAPILogEvent& event);
// "ZephrinDodIzozud metric request_id=… route=… …" with the duration and both body sizes.
std::string metric(const BridgeAPIMetricsEvent& event);
// "ZephrinDodIzozud audit event=… outcome=… request_id=… route=… …" with the client address.
std::string audit(const BridgeAPIAuditEvent& event);

} // namespace zephrin::BridgeAPIEventLine
