// The standard-output lines of local discovery: one line of space-separated tokens per log,
// metrics or audit event, values written as they are and "-" for an absent one. Stateless; safe
// from any thread.
#pragma once

#include <string>

#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryLogEvent.hpp"

namespace zephrin::LocalDiscoveryLogFormatter {

// "ZephrinDodIzozud local_discovery level=… module=… services=… port=… reason=… message=…"
std::string logLine(const LocalDiscoveryLogEvent& event);

// "ZephrinDodIzozud metrics event=… module=… services=… port=… reason=…"
std::string metricsLine(const LocalDiscoveryMetricsEvent& event);

// "ZephrinDodIzozud audit event=… outcome=… module=… services=… port=… reason=…"
std::string auditLine(const LocalDiscoveryAuditEvent& event);

} // namespace zephrin::LocalDiscoveryLogFormatter
