// One queue's print-quality capability: its driver options by keyword, the driver families and menu
// dictionaries they match, and the controls offered for it. Built only by
// PrintQualityCapabilityInterpreter. A plain value; safe to share across threads.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityControlsSchema.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityOptionDefinition.hpp"
#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// Where a capability's options came from.
namespace PrintQualityCapabilitySource {
inline constexpr std::string_view cupsPPDOptions = "cups-ppd-options";
inline constexpr std::string_view none = "none";
} // namespace PrintQualityCapabilitySource

// Driver families that expose their own photo options; hashable through std::hash of the enum.
enum class PrintQualityPrivateFamily { epsonEPIJ };

inline constexpr RawValueTable<PrintQualityPrivateFamily, 1> printQualityPrivateFamilyRawValues{
    {{{PrintQualityPrivateFamily::epsonEPIJ, "epson-epij"}}}};

// The case whose raw value is exactly text ("epson-epij"); none for any other text.
inline std::optional<PrintQualityPrivateFamily> printQualityPrivateFamily(std::string_view text) {
    return printQualityPrivateFamilyRawValues.fromRawValue(text);
}

inline std::string_view rawValue(PrintQualityPrivateFamily family) {
    return printQualityPrivateFamilyRawValues.rawValue(family);
}

struct UnifiedPrintCapability {
    std::string source;  // a PrintQualityCapabilitySource value; "none" exactly when there are no options
    std::map<std::string, PrintQualityOptionDefinition> optionsByName;
    std::vector<std::string> detectedOptionNames;   // the keys of optionsByName, ascending
    std::vector<std::string> privateFamilies;       // raw values of PrintQualityPrivateFamily
    std::vector<std::string> matchedDictionaryIDs;
    PrintQualityControlsSchema controlsSchema;

    // The option under exactly this keyword (no case folding, no synonyms); none when absent.
    const PrintQualityOptionDefinition* option(std::string_view named) const;
    bool hasDriverOptions() const { return !optionsByName.empty(); }
    bool supportsEpsonEPIJPhotoOptions() const;

    friend bool operator==(const UnifiedPrintCapability&, const UnifiedPrintCapability&) = default;
};

} // namespace zephrin
