// Wraps a queue's interpreted capability with its name and the evidence of why it is what it is.
// Pure; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuDictionary.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrinterCapabilitySnapshot.hpp"

#include <map>
#include <string>
#include <string_view>

namespace zephrin::PrinterCapabilitySnapshotFactory {

// The snapshot of one queue: its capability, the capability's schema and the evidence map. Never fails.
PrinterCapabilitySnapshot makeSnapshot(std::string_view queueName, const std::map<std::string, PrintQualityOptionDefinition>& optionsByName,
                                       std::string_view source, const DriverFamilyMenuProfile& menu = DriverFamilyMenuDictionary::profile());

} // namespace zephrin::PrinterCapabilitySnapshotFactory
