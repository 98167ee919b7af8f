// Driver option maps of real queues, trimmed to the options and choices that the print-quality rules
// look at, for the print-quality tests. Values and labels are copied from the PPDs that Debian's
// drivers generate. Plain values; safe to share across threads.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityOptionDefinition.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zephrin::testing {

using OptionMap = std::map<std::string, PrintQualityOptionDefinition>;

// One option with its choices as (value, label) pairs, labels in English; an empty label adds none.
inline PrintQualityOptionDefinition makeOption(std::string name, const std::vector<std::pair<std::string, std::string>>& choices,
                                               std::optional<std::string> defaultValue = std::nullopt) {
    PrintQualityOptionDefinition option;
    option.name = std::move(name);
    option.defaultValue = std::move(defaultValue);
    for (const auto& [value, label] : choices) {
        option.values.push_back(value);
        if (label.empty()) continue;
        option.valueDisplayNames[value] = label;
        option.valueDisplayLocales[value] = "en";
    }
    return option;
}

inline void add(OptionMap& options, PrintQualityOptionDefinition option) {
    const std::string name = option.name;
    options.insert_or_assign(name, std::move(option));
}

// printer-driver-escpr 1.7.17, Epson Artisan 720: borderless sizes carry a "T" prefix and say so only
// in their labels; no resolution option.
inline OptionMap escprArtisanOptions() {
    OptionMap options;
    add(options, makeOption("PageSize",
                            {{"4X6FULL", "10 x 15 cm (4 x 6 in)"},
                             {"T4X6FULL", "10 x 15 cm (4 x 6 in) (Borderless)"},
                             {"2L", "5 x 7 in / 127 x 178 mm"},
                             {"T2L", "5 x 7 in / 127 x 178 mm (Borderless)"},
                             {"A4", "A4 210 x 297 mm"},
                             {"TA4", "A4 210 x 297 mm (Borderless)"}},
                            "A4"));
    add(options, makeOption("MediaType",
                            {{"PMPHOTO_NORMAL", "Premium Glossy Photo Paper - Standard"},
                             {"GLOSSYPHOTO_HIGH", "Glossy Photo Paper - Best"},
                             {"PMMATT_NORMAL", "Matte Paper - Heavyweight - Standard"},
                             {"PLAIN_NORMAL", "Plain Paper - Standard"}},
                            "PLAIN_NORMAL"));
    add(options, makeOption("Ink", {{"COLOR", "Color"}, {"MONO", "Monochrome"}}, "COLOR"));
    return options;
}

// printer-driver-gutenprint 5.3.4, Epson Stylus Photo R260: photo sizes named by their points, the
// usual size only in the label; resolutions mostly in "HxVdpi" form.
inline OptionMap gutenprintStylusPhotoOptions() {
    OptionMap options;
    add(options, makeOption("PageSize",
                            {{"Letter", "Letter"},
                             {"w252h360", "3 1/2 x5"},
                             {"w288h432", "4x6"},
                             {"w324h495", "Epson 4x6 Photo Paper (tear-off borders)"},
                             {"w360h504", "5x7"},
                             {"A4", "A4"}},
                            "Letter"));
    add(options, makeOption("MediaType", {{"Plain", "Plain Paper"}, {"Matte", "Matte Paper"}, {"GlossyPhoto", "Premium Glossy Photo Paper"}},
                            "Plain"));
    add(options, makeOption("Resolution",
                            {{"361x360dpi", "Automatic"},
                             {"360x90dpi", "360 x 90 DPI Fast Economy"},
                             {"360x180dpi", "360 x 180 DPI Draft"},
                             {"360dpi", "360 DPI"},
                             {"720x360dpi", "720 x 360 DPI"},
                             {"720dpi", "720 DPI"},
                             {"1440x720dpi", "1440 x 720 DPI"},
                             {"1441x720dpi", "1440 x 1440 DPI"}},
                            "361x360dpi"));
    add(options, makeOption("StpFullBleed", {{"False", "No"}, {"True", "Yes"}}, "False"));
    return options;
}

// A queue of the Epson inkjet driver with its own photo options (EPIJ_*), media and quality codes.
inline OptionMap epsonEPIJOptions() {
    OptionMap options;
    add(options, makeOption("PageSize",
                            {{"A4", "A4"}, {"A4.Borderless", "A4 (Borderless)"}, {"4x6", "4 x 6 in"}, {"4x6.Borderless", "4 x 6 in (Borderless)"}},
                            "A4"));
    add(options, makeOption("EPIJ_Medi", {{"0", "Plain paper"}, {"12", "Matte"}, {"92", "Photo Paper Glossy"}}, "0"));
    add(options, makeOption("EPIJ_Qual", {{"303", "Draft"}, {"304", "Standard"}, {"306", "High"}}, "304"));
    add(options, makeOption("EPIJ_Ink_", {{"0", "Grayscale"}, {"1", "Color"}}, "1"));
    add(options, makeOption("EPIJ_Mode", {{"0", "Automatic"}, {"1", "Custom"}}, "0"));
    add(options, makeOption("EPIJ_OSColMat", {{"0", "Off"}, {"1", "On"}}, "0"));
    add(options, makeOption("EPIJ_CMat", {{"0", "Color Controls"}, {"1", "ICM"}}, "0"));
    add(options, makeOption("EPIJ_CCor", {{"0", "Off"}, {"4", "Vivid"}}, "0"));
    add(options, makeOption("EPIJ_Bdls", {{"0", "Off"}, {"1", "On"}}, "0"));
    add(options, makeOption("EPIJ_exmg", {{"0", "Standard"}, {"1", "Mid"}, {"2", "Min"}}, "0"));
    add(options, makeOption("EPIJ_ATon", {{"0", "Off"}, {"1", "On"}}, "0"));
    add(options, makeOption("print-scaling", {{"auto", ""}, {"fit", ""}, {"fill", ""}}, "auto"));
    return options;
}

} // namespace zephrin::testing
