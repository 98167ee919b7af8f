/*
 * Looks up a capability's options by exact keyword and tests for a private driver family by its
 * raw value.
 */
#include "ZephrinBridgeCore/PrintQualityControl/UnifiedPrintCapability.hpp"

#include <algorithm>

namespace zephrin {

const PrintQualityOptionDefinition* UnifiedPrintCapability::option(std::string_view named) const {
    // A std::string is built because the map uses the default comparator, which offers no lookup
    // by string_view.
    const auto it = optionsByName.find(std::string(named));
    return it == optionsByName.end() ? nullptr : &it->second;
}

bool UnifiedPrintCapability::supportsEpsonEPIJPhotoOptions() const {
    const std::string_view epson = rawValue(PrintQualityPrivateFamily::epsonEPIJ);
    // A linear scan that needs an exact match of the raw value; no case folding is applied.
    return std::find(privateFamilies.begin(), privateFamilies.end(), epson) != privateFamilies.end();
}

} // namespace zephrin
