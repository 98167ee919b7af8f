// The standard-output line of an infrastructure event that the service reports (a state file set
// aside, a store that cannot be written): "ZephrinDodIzozud infrastructure", then "event",
// "category" and "severity", then the event's fields in ascending key order, each value one bounded
// token with local paths redacted. Pure; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

#include <functional>
#include <string>

namespace zephrin::InfrastructureLogFormatter {

std::string logLine(const InfrastructureEvent& event);

// A support whose every event becomes one line through writeLine; no metrics, audit or ring of its own.
InfrastructureSupport lineWritingSupport(std::function<void(std::string line)> writeLine);

} // namespace zephrin::InfrastructureLogFormatter
