// Localized labels of a queue's driver options and their choices, as read from the translation lines
// of its PPD, each with the locale prefix its line was written with. Plain values; safe to copy.
#pragma once

#include <map>
#include <string>

namespace zephrin {

struct PPDLocalizedText {
    std::string label;
    // The locale prefix as the PPD line writes it, such as "zh_CN" or "fr".
    std::string locale;

    friend bool operator==(const PPDLocalizedText&, const PPDLocalizedText&) = default;
};

struct PPDLocalizedLabels {
    // Option keyword -> its label.
    std::map<std::string, PPDLocalizedText> optionLabels;
    // Option keyword -> choice -> its label.
    std::map<std::string, std::map<std::string, PPDLocalizedText>> valueLabels;

    static PPDLocalizedLabels empty() { return {}; }

    friend bool operator==(const PPDLocalizedLabels&, const PPDLocalizedLabels&) = default;
};

// One parsed translation line: "*<locale>.<keyword> <choiceOrOption>/<label>: ...".
struct PPDLocalizedEntry {
    std::string locale;
    std::string keyword;
    std::string choiceOrOption;
    std::string label;

    friend bool operator==(const PPDLocalizedEntry&, const PPDLocalizedEntry&) = default;
};

} // namespace zephrin
