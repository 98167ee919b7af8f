// The standard-output line of an infrastructure event that the service logs (a state file that could
// not be read and was skipped or set aside, named by its path and reason): "ZephrinDodIzozud
// infrastructure level=… event=… category=…" and the event's fields in ascending key order, each as a
// log field (one line, bounded, local paths redacted). Pure; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureEvent.hpp"

#include <string>

namespace zephrin::InfrastructureLogFormatter {

std::string logLine(const InfrastructureEvent& event);

} // namespace zephrin::InfrastructureLogFormatter
