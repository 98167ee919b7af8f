// The standard-output lines of the print application's log, metrics and audit events ("print_app",
// "print_app_metric", "print_app_audit"): tokens joined by single spaces, no time stamp, every value
// cleaned into one token ("-" when absent or empty; outer white space trimmed; line feeds, carriage
// returns and spaces inside written "_"), then the event's fields sorted by key. Pure; safe from any
// thread.
#pragma once

#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationEvents.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephrin::PrintApplicationLogFormatter {

// A value as one token's value.
std::string cleanedValue(const std::optional<std::string>& value);
// "key=value" for each field in ascending key order; keys are written as they are.
std::vector<std::string> fieldParts(const std::map<std::string, std::string>& fields);

std::string logLine(const PrintApplicationLogEvent& event);
std::string metricLine(const PrintApplicationMetricsEvent& event);
std::string auditLine(const PrintApplicationAuditEvent& event);

} // namespace zephrin::PrintApplicationLogFormatter
