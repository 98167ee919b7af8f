/*
 * Matches requested and candidate choice texts against an option's declared values. Each lookup
 * answers with the declared spelling rather than the caller's text. resolvedDefaultValue chains
 * supportedValue over the preferred value and the driver default.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityOptionDefinition.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>

namespace zephrin {

bool PrintQualityOptionDefinition::supports(std::string_view value) const {
    return std::any_of(values.begin(), values.end(), [&](const std::string& declared) { return canonicallyEquals(declared, value); });
}

std::optional<std::string> PrintQualityOptionDefinition::supportedValue(const std::optional<std::string>& requested) const {
    if (!requested) return std::nullopt;
    // Trimming happens only here; supports and preferredValue compare their input untrimmed.
    const std::string trimmed = trimmingWhitespaceAndNewlines(*requested);
    if (trimmed.empty()) return std::nullopt;
    // An exact match anywhere beats an earlier match that differs only in case.
    for (const std::string& declared : values)
        if (canonicallyEquals(declared, trimmed)) return declared;
    // Example: declared {"photo","Photo"}, request " Photo " trims to "Photo", and the exact pass
    // returns "Photo" although "photo" is declared first.
    for (const std::string& declared : values)
        if (equalsIgnoringCase(declared, trimmed)) return declared;
    return std::nullopt;
}

std::optional<std::string> PrintQualityOptionDefinition::preferredValue(const std::vector<std::string>& from) const {
    for (const std::string& candidate : from)
        for (const std::string& declared : values)
            if (equalsIgnoringCase(declared, candidate)) return declared;
    return std::nullopt;
}

// Both tries go through supportedValue, so a blank or undeclared preferred value or driver default
// falls through; an option with no values yields the empty text.
std::string PrintQualityOptionDefinition::resolvedDefaultValue(const std::optional<std::string>& preferredValue) const {
    if (auto value = supportedValue(preferredValue)) return *value;
    if (auto value = supportedValue(defaultValue)) return *value;
    return values.empty() ? std::string() : values.front();
}

} // namespace zephrin
