// Turns a queue's driver options into its unified print-quality capability: source, detected option
// names, private families, matched menu dictionaries and the controls offered. Pure; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuDictionary.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/UnifiedPrintCapability.hpp"

#include <map>
#include <string>
#include <string_view>

namespace zephrin::PrintQualityCapabilityInterpreter {

// The capability of these options; the source becomes "none" when there are no options. Never fails.
UnifiedPrintCapability interpret(const std::map<std::string, PrintQualityOptionDefinition>& optionsByName, std::string_view source,
                                 const DriverFamilyMenuProfile& menu = DriverFamilyMenuDictionary::profile());

} // namespace zephrin::PrintQualityCapabilityInterpreter
