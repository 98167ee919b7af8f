// The line parsers and language rules of PPD label localization: locale candidates of the user's
// languages, translation lines with their hex-escaped labels, and borderless scaling factors of
// page-size lines. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PPDLocalizedLabels.hpp"

namespace zephrin::BridgePPDLocalizationParser {

// The PPD locales to look for, most wanted first: each language (such as "zh-Hans-CN" or "en-US")
// gives its language-and-region form and then its language alone ("zh_CN", "zh", "en_US", "en");
// duplicates keep their first place. Languages that are blank or only separators give nothing.
std::vector<std::string> localeCandidates(const std::vector<std::string>& languages);

// The translation entry of one PPD line ("*fr.ColorModel Gray/Niveaux de gris: ..."), its label
// decoded; none for comments, lines of another form, locales outside "xx" or "xx_YY", and empty
// choices or labels.
std::optional<PPDLocalizedEntry> localizedEntry(std::string_view line);

// The page-size choice and borderless scaling factor of one PageSize or PageRegion line (with or
// without a locale prefix) whose value names "cupsBorderlessScalingFactor"; none otherwise.
std::optional<std::pair<std::string, double>> pageSizeBorderlessScalingFactor(std::string_view line);

} // namespace zephrin::BridgePPDLocalizationParser
