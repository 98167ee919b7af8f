/*
 * Turns capability data into document payloads. Summary and schema are copied field by field, with
 * empty optionals written as empty strings. Expert controls take three steps: keep only the
 * options and choices the CUPS safety gate allows, match each recommended key to one driver option
 * through its synonyms, then drop options without choices and the borderless option and sort the
 * rest by rank and name. A label is the driver's localized text when the driver gives a locale for
 * that value; otherwise it comes from the shared localization tables.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQualityCapabilityPayloadMapper.hpp"

#include "ZephrinBridgeCore/PrintSystem/CUPS/CUPSOptionKey.hpp"
#include "ZephrinBridgeShared/BridgeExpertOptionLocalization.hpp"
#include "ZephrinCUPSKit/ZRCUPSSafetyGate.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/LocalizedStandardOrder.hpp"

#include <algorithm>
#include <optional>

namespace zephrin::BridgeQualityCapabilityPayloadMapper {

namespace {

// One driver option chosen for an expert control, with the value the ticket would give it.
struct BridgeExpertControlSelection {
    // A copy of the printable option, possibly with some values removed by the safety gate.
    PrintQualityOptionDefinition option;
    // The value of the recommended key that chose this option, later used to resolve the control's
    // current value.
    std::optional<std::string> recommendedValue;
};

// The expert-control order of two option keys: rank first, then the file browser's order.
bool expertControlOrder(const std::string& a, const std::string& b) {
    const int rankA = expertControlSortRank(a);
    const int rankB = expertControlSortRank(b);
    // A different rank decides, so a rank-0 key such as "Media Size" sorts before any rank-2
    // quality key whatever its name.
    if (rankA != rankB) return rankA < rankB;
    // Keys that share a rank, for example two unranked keys at 10, fall back to the file browser's
    // order.
    return localizedStandardLess(a, b);
}

// The value from a map, or none.
std::optional<std::string> valueIn(const std::map<std::string, std::string>& map, const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

// The driver options as the safety gate lets them reach CUPS: options whose key it refuses left out,
// choices it refuses removed (with a refused default), options left without choices kept empty.
OptionDefinitions printableOptions(const OptionDefinitions& optionsByName) {
    OptionDefinitions printable;
    for (const auto& entry : optionsByName) {
        const std::string& name = entry.first;
        // An option whose name the gate does not allow is dropped completely, so no synonym search
        // can reach it.
        if (ZRCUPSAllowedOptionKeys().count(name) == 0) continue;
        PrintQualityOptionDefinition allowed = entry.second;
        std::erase_if(allowed.values, [&name](const std::string& value) { return !ZRCUPSAllowsOption(name, value); });
        // Without this, a refused default could still become the control's current value.
        if (allowed.defaultValue && !ZRCUPSAllowsOption(name, *allowed.defaultValue)) allowed.defaultValue.reset();
        // An option can be kept with no values; expertControls drops such options later.
        printable.emplace(name, std::move(allowed));
    }
    return printable;
}

// The selections of recommendedExpertControlOptions: for each recommended key in expert-control order,
// the first of its synonyms that names a driver option, unless an earlier key took that option.
std::vector<BridgeExpertControlSelection> recommendedExpertControlOptions(const OptionDefinitions& optionsByName,
                                                                          const std::map<std::string, std::string>& recommendedOptions) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : recommendedOptions) keys.push_back(key);
    // Because the sort is stable, keys that compare equal keep the map's byte order.
    std::stable_sort(keys.begin(), keys.end(), expertControlOrder);

    std::map<std::string, BridgeExpertControlSelection> selections;
    for (const std::string& key : keys) {
        // Synonyms are tried in order, and the break keeps only the first one found among the
        // printable options.
        for (const std::string& candidate : CUPSOptionKey::expertControlCandidateKeys(key)) {
            const auto option = optionsByName.find(candidate);
            if (option == optionsByName.end()) continue;
            // try_emplace is keyed by the driver option's name, so when keys A and B both reach
            // option X and A sorts first, X keeps A's value. at() cannot fail because key came
            // from recommendedOptions.
            selections.try_emplace(option->first, BridgeExpertControlSelection{option->second, recommendedOptions.at(key)});
            break;
        }
    }
    std::vector<BridgeExpertControlSelection> result;
    // The result is in option-name byte order because it comes from a map; the caller sorts it
    // again.
    for (auto& [name, selection] : selections) result.push_back(std::move(selection));
    return result;
}

// The label of one choice of an expert control.
PrintQualityChoicePayload expertChoice(const PrintQualityOptionDefinition& option, const std::string& value,
                                       const std::string& resolvedValue) {
    // When the driver gives no display name for the value, the raw value is used as the label.
    const std::string driverLabel = valueIn(option.valueDisplayNames, value).value_or(value);
    const std::optional<std::string> locale = valueIn(option.valueDisplayLocales, value);
    // A driver locale means the driver already localized the label; otherwise the shared tables
    // choose, with the driver text as fallback.
    const std::string label = locale ? driverLabel : BridgeExpertOptionLocalization::shared().valueLabel(option.name, value, driverLabel);
    // Only the choice equal to the resolved value is marked recommended; no locale becomes an
    // empty string.
    return PrintQualityChoicePayload{value, label, locale.value_or(""), value == resolvedValue};
}

} // namespace

PrintQualityCapabilitySummaryPayload capabilitySummary(const UnifiedPrintCapability& capability, bool includeOptions) {
    PrintQualityCapabilitySummaryPayload summary{capability.source,
                                                 capability.hasDriverOptions(),
                                                 capability.detectedOptionNames,
                                                 capability.privateFamilies,
                                                 capability.matchedDictionaryIDs,
                                                 static_cast<std::int64_t>(capability.optionsByName.size()),
                                                 std::nullopt};
    // Without includeOptions the options field stays empty, not an empty list.
    if (!includeOptions) return summary;
    std::vector<const PrintQualityOptionDefinition*> options;
    for (const auto& [name, option] : capability.optionsByName) options.push_back(&option);
    // Pointers into capability.optionsByName stay valid only because capability outlives this
    // function.
    std::stable_sort(options.begin(), options.end(),
                     [](const auto* a, const auto* b) { return localizedStandardLess(a->name, b->name); });
    // The list is created even when there are no options, so requested-but-empty differs from not
    // requested.
    summary.options.emplace();
    for (const PrintQualityOptionDefinition* option : options)
        summary.options->push_back(PrintQualityOptionPayload{option->name, option->displayName.value_or(""), option->displayLocale.value_or(""),
                                                             option->defaultValue.value_or(""), option->values, option->valueDisplayNames,
                                                             option->valueDisplayLocales});
    return summary;
}

PrintQualityControlsSchemaPayload controlsSchema(const PrintQualityControlsSchema& schema) {
    PrintQualityControlsSchemaPayload payload;
    for (const PrintQualityControl& control : schema.controls) {
        PrintQualityControlPayload controlPayload{control.id, control.label, control.defaultValue, control.isUserAdjustable, control.reason, {}};
        for (const PrintQualityControlChoice& choice : control.choices)
            controlPayload.choices.push_back({choice.value, choice.label, choice.labelLocale.value_or(""), choice.isRecommended});
        payload.controls.push_back(std::move(controlPayload));
    }
    return payload;
}

std::map<std::string, std::string> recommendedDisplayValues(const std::map<std::string, std::string>& recommendedOptions,
                                                            const OptionDefinitions& optionsByName) {
    std::map<std::string, std::string> labels;
    for (const auto& [key, value] : recommendedOptions) {
        const auto found = optionsByName.find(key);
        // A recommended key that is not a driver option gets a null option, and its label falls
        // back to the value.
        const PrintQualityOptionDefinition* option = found == optionsByName.end() ? nullptr : &found->second;
        std::string driverLabel = value;
        if (option)
            if (auto label = valueIn(option->valueDisplayNames, value)) driverLabel = std::move(*label);
        // The driver label is used as it is only when the driver has a locale for this value; a
        // display name without a locale still goes through the shared tables.
        if (option && option->valueDisplayLocales.count(value) > 0) {
            labels.emplace(key, std::move(driverLabel));
        } else {
            labels.emplace(key, BridgeExpertOptionLocalization::shared().valueLabel(key, value, driverLabel));
        }
    }
    return labels;
}

std::vector<PrintQualityExpertControlPayload> expertControls(const OptionDefinitions& optionsByName,
                                                             const std::map<std::string, std::string>& recommendedOptions) {
    // Synonym search runs over printable options, so a refused option is skipped and a later
    // synonym can still match.
    std::vector<BridgeExpertControlSelection> selections = recommendedExpertControlOptions(printableOptions(optionsByName), recommendedOptions);
    std::erase_if(selections, [](const BridgeExpertControlSelection& selection) {
        return selection.option.values.empty() || selection.option.name == CUPSOptionKey::epsonBorderless;
    });
    // The sort uses the chosen option's name, not the recommended key that selected it.
    std::stable_sort(selections.begin(), selections.end(),
                     [](const auto& a, const auto& b) { return expertControlOrder(a.option.name, b.option.name); });

    std::vector<PrintQualityExpertControlPayload> controls;
    for (const BridgeExpertControlSelection& selection : selections) {
        const PrintQualityOptionDefinition& option = selection.option;
        // The resolved value fills both value fields of the control and marks the recommended
        // choice.
        const std::string resolvedValue = option.resolvedDefaultValue(selection.recommendedValue);
        const std::string label = BridgeExpertOptionLocalization::shared().optionLabel(option.name, option.displayName.value_or(option.name));
        PrintQualityExpertControlPayload control{option.name, label, resolvedValue, resolvedValue, {}};
        for (const std::string& value : option.values) control.choices.push_back(expertChoice(option, value, resolvedValue));
        controls.push_back(std::move(control));
    }
    return controls;
}

int expertControlSortRank(std::string_view key) {
    using namespace CUPSOptionKey;
    // The literal "Media Size" ranks 0 together with the named page-size keys.
    for (const std::string_view rank0 : {pageSize, media, mediaSize, ippMediaSize, std::string_view("Media Size")})
        if (key == rank0) return 0;
    if (key == mediaType || key == epsonMedia) return 1;
    if (key == epsonQuality || key == resolution || key == cupsPrintQuality) return 2;
    if (key == epsonExpansion) return 3;
    for (const std::string_view rank4 : {epsonColorCorrection, epsonColorMatching, epsonOSColorMatching, epsonMode, epsonInk})
        if (key == rank4) return 4;
    // Any key not listed above ranks 10, after every named rank.
    return 10;
}

} // namespace zephrin::BridgeQualityCapabilityPayloadMapper
