// The capability of one queue at one moment, as ticketing caches it, with the evidence of why it is
// what it is. A plain value; safe to share across threads.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/UnifiedPrintCapability.hpp"

#include <map>
#include <string>
#include <string_view>

namespace zephrin {

// The keys of a snapshot's evidence.
namespace PrintQualityEvidenceKey {
inline constexpr std::string_view queue = "queue";
inline constexpr std::string_view source = "source";
inline constexpr std::string_view detectedOptions = "detected_options";
inline constexpr std::string_view matchedDictionaries = "matched_dictionaries";
inline constexpr std::string_view privateFamilies = "private_families";
inline constexpr std::string_view controlIDs = "control_ids";
} // namespace PrintQualityEvidenceKey

struct PrinterCapabilitySnapshot {
    std::string queueName;
    UnifiedPrintCapability capability;
    PrintQualityControlsSchema controlsSchema;  // the same schema as capability.controlsSchema
    std::map<std::string, std::string> evidence;

    friend bool operator==(const PrinterCapabilitySnapshot&, const PrinterCapabilitySnapshot&) = default;
};

} // namespace zephrin
