// Converts CUPS options between the two forms they travel in inside the service: command-line style
// argument pairs ("-o", "name=value", ...) as tickets hold them while they are shaped, and a map of
// option name to value as CUPS and the phone receive them. Pure functions; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityResolvedTicket.hpp"

#include <map>
#include <string>
#include <vector>

namespace zephrin::BridgeCUPSOptionMapper {

// "-o" and "key=value" for each assignment, in the given order.
std::vector<std::string> arguments(const std::vector<PrintQualityOptionAssignment>& assignments);

// "-o" and "name=value" for each entry, in ascending order of the names.
std::vector<std::string> arguments(const std::map<std::string, std::string>& options);

// The options of an argument list: each "-o" takes the next element, split at its first "=" (a bare
// name maps to "1"); a later option of the same name replaces an earlier one; other elements, and a
// final "-o" without argument, are skipped.
std::map<std::string, std::string> optionMap(const std::vector<std::string>& arguments);

} // namespace zephrin::BridgeCUPSOptionMapper
