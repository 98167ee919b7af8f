// One driver option of one queue as read from its PPD: the keyword, its declared choices with their
// labels, and the driver's default. A plain value; safe to share across threads.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct PrintQualityOptionDefinition {
    std::string name;
    std::optional<std::string> displayName;
    std::optional<std::string> displayLocale;
    std::vector<std::string> values;                          // declared order of the PPD
    std::map<std::string, std::string> valueDisplayNames;     // label per choice
    std::map<std::string, std::string> valueDisplayLocales;   // language of each label
    std::optional<std::string> defaultValue;

    // True when the option declares exactly this text (no trimming, no case folding).
    bool supports(std::string_view value) const;

    // The declared spelling of a requested choice: trimmed, matched exactly first, then ignoring case;
    // none for no request, a blank request or an undeclared choice.
    std::optional<std::string> supportedValue(const std::optional<std::string>& requested) const;

    // The declared spelling of the first candidate, in candidate order, that the option declares
    // ignoring case (candidates are not trimmed); none when no candidate is declared.
    std::optional<std::string> preferredValue(const std::vector<std::string>& from) const;

    // The choice to show as the default: the supported preferred value, else the supported driver
    // default, else the first declared value, else the empty text.
    std::string resolvedDefaultValue(const std::optional<std::string>& preferredValue) const;

    friend bool operator==(const PrintQualityOptionDefinition&, const PrintQualityOptionDefinition&) = default;
};

} // namespace zephrin
