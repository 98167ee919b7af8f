/*
 * Turns a queue's declared capability and the menu profile into the controls a user sees and into
 * ordered driver candidate values for a ticket. Anonymous helpers match app values against the
 * queue's PageSize, Epson media and media-type options. They use the profile's exact candidate
 * lists, or case-insensitive substring needles and borderless markers. Each control builder
 * returns none when the queue offers nothing, and controlsSchema keeps only the controls that are
 * present. The public lookups read the profile's tables by exact key, and quality lookups fall
 * back to the "standard" entry.
 */
#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuDictionary.hpp"

#include "ZephrinBridgeCore/PrintSystem/CUPS/CUPSOptionKey.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>

namespace zephrin::DriverFamilyMenuDictionary {
namespace {

// This is the key that entryOrStandard falls back to, so the profile's quality tables need a
// "standard" entry for unknown qualities to get any values.
constexpr std::string_view standardQuality = "standard";

// The entry under an app value (exact match); none when absent.
template <class Value>
const Value* lookup(const DriverFamilyMenuProfile::Table<Value>& table, std::string_view key) {
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

// The entry for a quality, else the "standard" entry, else empty.
template <class Value>
Value entryOrStandard(const DriverFamilyMenuProfile::Table<Value>& table, std::string_view quality) {
    // The requested quality wins. For example, "draft" is absent from the compiled resolution
    // table, so it gets the "standard" list, and a table without "standard" yields an empty value.
    if (const Value* value = lookup(table, quality)) return *value;
    if (const Value* value = lookup(table, standardQuality)) return *value;
    return {};
}

// A profile file may hold an empty marker or needle; it matches nothing rather than every text.
bool containsAnyLowercased(const std::string& lowercasedText, const std::vector<std::string>& fragments) {
    return std::any_of(fragments.begin(), fragments.end(), [&](const std::string& fragment) {
        // Each fragment is lower-cased on every call, so profile entries may be in any case. The
        // text must already be lower-cased by the caller.
        return !fragment.empty() && lowercasedText.find(lowercased(fragment)) != std::string::npos;
    });
}

// True when the text, lower-cased, holds one of the profile's borderless markers.
bool containsBorderlessMarker(std::string_view text, const DriverFamilyMenuProfile& menu) {
    // The match is a substring match, so with the compiled markers "4x6.Borderless" and "A4 NMGN"
    // both count.
    return containsAnyLowercased(lowercased(text), menu.borderlessMarkers);
}

// The map's value for key; none when absent.
std::optional<std::string> mapped(const std::map<std::string, std::string>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? std::nullopt : std::optional(it->second);
}

// The first declared page size whose value or label holds one of the paper size's needles; with
// borderless wanted, only values whose text also carries a borderless marker count.
std::optional<std::string> fuzzyPageSizeValue(std::string_view paperSize, const PrintQualityOptionDefinition& option,
                                              bool wantsBorderless, const DriverFamilyMenuProfile& menu) {
    const std::vector<std::string>* needles = lookup(menu.fuzzyPageSizeNeedles, paperSize);
    if (needles == nullptr || needles->empty()) return std::nullopt;
    for (const std::string& value : option.values) {
        // Matches against the value and its display label together. For example, value "Index4x6"
        // with label "4 x 6 in" gives "index4x6 4 x 6 in". A value with no label gives the value
        // plus a trailing space, which no needle depends on.
        const std::string text = lowercased(value + " " + mapped(option.valueDisplayNames, value).value_or(""));
        // In the borderless pass, values without a marker are skipped before the needles are
        // tried, so a borderless variant is picked even when a plain size appears earlier in the
        // list.
        if (wantsBorderless && !containsAnyLowercased(text, menu.borderlessMarkers)) continue;
        // The first matching value in the queue's declared order wins, not the best match.
        if (containsAnyLowercased(text, *needles)) return value;
    }
    return std::nullopt;
}

// The menu sizes that the queue's "PageSize" declares, in menu order; none when it declares none.
std::optional<PrintQualityControl> paperSizeControl(const UnifiedPrintCapability& capability, const DriverFamilyMenuProfile& menu) {
    const PrintQualityOptionDefinition* pageSize = capability.option(CUPSOptionKey::pageSize);
    if (pageSize == nullptr) return std::nullopt;
    std::vector<PrintQualityControlChoice> choices;
    for (const auto& definition : menu.paperSizeMenuDefinitions) {
        // Tries, in this order: the exact candidates with every borderless suffix and then plain,
        // then fuzzy matching limited to borderless values, then fuzzy matching of any value. A
        // size the queue has in no form is left out of the menu.
        std::optional<std::string> value = pageSize->preferredValue(pageSizeCandidates(definition.appValue, true, menu));
        if (!value) value = fuzzyPageSizeValue(definition.appValue, *pageSize, true, menu);
        if (!value) value = fuzzyPageSizeValue(definition.appValue, *pageSize, false, menu);
        if (!value) continue;
        // The queue's own label is preferred, trimmed. A blank or missing label falls back to the
        // profile's fixed label, for example "4 x 6 in".
        std::string label = trimmingWhitespaceAndNewlines(mapped(pageSize->valueDisplayNames, *value).value_or(""));
        if (label.empty()) label = definition.fallbackLabel;
        // A borderless driver value whose label does not say so gets the profile suffix, so the
        // user can tell it apart from the plain size.
        if (containsBorderlessMarker(*value, menu) && !containsBorderlessMarker(label, menu)) label += menu.borderlessLabelSuffix;
        // The choice carries the app value, not the driver value. The driver value is found again
        // from the candidates when the ticket is built.
        choices.push_back({definition.appValue, label, mapped(pageSize->valueDisplayLocales, *value), definition.isRecommended});
    }
    if (choices.empty()) return std::nullopt;
    // The default is the first recommended size the queue offers, else the first offered. With the
    // compiled profile, a queue lacking 4x6 defaults to the first of the other sizes in menu
    // order.
    const auto recommended = std::find_if(choices.begin(), choices.end(), [](const auto& choice) { return choice.isRecommended; });
    const std::string defaultValue = (recommended != choices.end() ? *recommended : choices.front()).value;
    // The explicit default and choices replace the profile entry's own, which for paper size are
    // empty.
    return menu.controls.paperSize.control(defaultValue, choices);
}

// True when the queue declares a media code (Epson queues) or the IPP media type of the paper type.
bool offersPaperType(const UnifiedPrintCapability& capability, const std::string& paperType, const DriverFamilyMenuProfile& menu) {
    // Only EPIJ-capable queues try the Epson media codes. If none of those codes is supported, the
    // check falls through to the IPP media-type option.
    if (capability.supportsEpsonEPIJPhotoOptions()) {
        if (const PrintQualityOptionDefinition* epsonMedia = capability.option(CUPSOptionKey::epsonMedia)) {
            const std::vector<std::string> candidates = epsonMediaCandidates(paperType, menu);
            if (std::any_of(candidates.begin(), candidates.end(), [&](const auto& value) { return epsonMedia->supports(value); }))
                return true;
        }
    }
    // Both a mapped media-type value and a declared media-type option that supports it are needed.
    const std::optional<std::string> mediaType = mediaTypeValue(paperType, menu);
    const PrintQualityOptionDefinition* option = capability.option(CUPSOptionKey::mediaType);
    return mediaType && option != nullptr && option->supports(*mediaType);
}

// The profile's paper types that the queue can take; none when it takes none.
std::optional<PrintQualityControl> paperTypeControl(const UnifiedPrintCapability& capability, const DriverFamilyMenuProfile& menu) {
    std::vector<PrintQualityControlChoice> choices;
    for (const auto& choice : menu.controls.paperType.choices)
        if (offersPaperType(capability, choice.value, menu))
            choices.push_back({choice.value, choice.label, std::nullopt, choice.isRecommended});
    if (choices.empty()) return std::nullopt;
    // Uses the same default rule as paper size: first recommended offered type, else the first
    // offered.
    const auto recommended = std::find_if(choices.begin(), choices.end(), [](const auto& choice) { return choice.isRecommended; });
    const std::string defaultValue = (recommended != choices.end() ? *recommended : choices.front()).value;
    return menu.controls.paperType.control(defaultValue, choices);
}

// The borderless control when a declared page size carries a borderless marker; none otherwise.
std::optional<PrintQualityControl> borderlessControl(const UnifiedPrintCapability& capability, const DriverFamilyMenuProfile& menu) {
    const PrintQualityOptionDefinition* pageSize = capability.option(CUPSOptionKey::pageSize);
    if (pageSize == nullptr) return std::nullopt;
    const auto& values = pageSize->values;
    // Only the driver values are checked here, not their display labels.
    if (std::none_of(values.begin(), values.end(), [&](const auto& value) { return containsBorderlessMarker(value, menu); }))
        return std::nullopt;
    // With no arguments, the control uses the profile entry's own choices and default.
    return menu.controls.borderless.control();
}

// The enhancement control when the queue has "EPIJ_ATon"; none otherwise.
std::optional<PrintQualityControl> enhancementControl(const UnifiedPrintCapability& capability, const DriverFamilyMenuProfile& menu) {
    if (capability.option(CUPSOptionKey::epsonAutoTone) == nullptr) return std::nullopt;
    return menu.controls.enhancement.control();
}

} // namespace

const DriverFamilyMenuProfile& profile() {
    // A function-local static is initialised once, even with concurrent first calls. Later calls
    // return the same object for the life of the process.
    static const DriverFamilyMenuProfile loaded = DriverFamilyMenuProfile::load();
    return loaded;
}

PrintQualityDriverFamily driverFamily(const UnifiedPrintCapability& capability) {
    // The Epson test comes first, so a queue that passes both tests is reported as epsonEPIJ.
    if (capability.supportsEpsonEPIJPhotoOptions()) return PrintQualityDriverFamily::epsonEPIJ;
    if (capability.hasDriverOptions()) return PrintQualityDriverFamily::genericCUPS;
    return PrintQualityDriverFamily::fallback;
}

std::vector<std::string> matchedDictionaryIDs(const std::map<std::string, PrintQualityOptionDefinition>& optionsByName) {
    // A queue without options matches no dictionary.
    if (optionsByName.empty()) return {};
    // Both keys are required. A queue with only one of them is reported as generic-cups.
    const bool epson = optionsByName.contains(std::string(CUPSOptionKey::epsonMedia)) &&
                       optionsByName.contains(std::string(CUPSOptionKey::epsonQuality));
    return {std::string(rawValue(epson ? PrintQualityDriverFamily::epsonEPIJ : PrintQualityDriverFamily::genericCUPS))};
}

PrintQualityControlsSchema controlsSchema(const UnifiedPrintCapability& capability, const DriverFamilyMenuProfile& menu) {
    PrintQualityControlsSchema schema;
    // The add helper drops absent controls, so the order of the calls below is the display order
    // of the present ones.
    auto add = [&](std::optional<PrintQualityControl> control) {
        if (control) schema.controls.push_back(std::move(*control));
    };
    add(paperSizeControl(capability, menu));
    add(paperTypeControl(capability, menu));
    // Quality needs driver options. Fit mode and orientation below are always added because the
    // profile marks them as rendering-pipeline controls.
    if (capability.hasDriverOptions()) add(menu.controls.printQuality.control());
    add(menu.controls.fitMode.control());
    add(menu.controls.paperOrientation.control());
    add(borderlessControl(capability, menu));
    // Color style is offered only on EPIJ-capable queues.
    if (capability.supportsEpsonEPIJPhotoOptions()) add(menu.controls.colorStyle.control());
    add(enhancementControl(capability, menu));
    return schema;
}

std::vector<std::string> pageSizeCandidates(std::string_view paperSize, bool wantsBorderless, const DriverFamilyMenuProfile& menu) {
    std::vector<std::string> base = standardPageSizeCandidates(paperSize, menu);
    if (!wantsBorderless) return base;
    std::vector<std::string> candidates;
    // Each base value appears once per suffix plus once plain. For example, 3 base values with 2
    // suffixes give 9 candidates.
    candidates.reserve(base.size() * (menu.borderlessSuffixes.size() + 1));
    // Suffixes vary fastest. With the compiled profile, "4x6" yields "4x6.Borderless" and then
    // "4x6-borderless" before "Index4x6.Borderless".
    for (const std::string& value : base)
        for (const std::string& suffix : menu.borderlessSuffixes) candidates.push_back(value + suffix);
    // The plain values come after every suffixed one, so any borderless variant the queue supports
    // is preferred over a plain size.
    candidates.insert(candidates.end(), base.begin(), base.end());
    return candidates;
}

std::vector<std::string> standardPageSizeCandidates(std::string_view paperSize, const DriverFamilyMenuProfile& menu) {
    const std::vector<std::string>* base = lookup(menu.pageSizeCandidates, paperSize);
    // Returns a copy, so callers may change the list without touching the shared profile.
    return base == nullptr ? std::vector<std::string>{} : *base;
}

bool pageSizeValueLooksBorderless(std::string_view text, const DriverFamilyMenuProfile& menu) {
    return containsBorderlessMarker(text, menu);
}

const std::string& exactBorderlessPageSizeMappingReason(const DriverFamilyMenuProfile& menu) {
    return menu.pageSizeMappingReasons.exactBorderless;
}

const std::string& borderlessFallbackStandardPageSizeMappingReason(const DriverFamilyMenuProfile& menu) {
    return menu.pageSizeMappingReasons.borderlessFallbackStandard;
}

const std::string& fuzzyBorderlessPageSizeMappingReason(const DriverFamilyMenuProfile& menu) {
    return menu.pageSizeMappingReasons.fuzzyBorderless;
}

const std::string& exactStandardPageSizeMappingReason(const DriverFamilyMenuProfile& menu) {
    return menu.pageSizeMappingReasons.exactStandard;
}

bool prefersBorderlessMedia(std::string_view paperType, const DriverFamilyMenuProfile& menu) {
    // Exact, case-sensitive membership test. With the compiled profile, "glossy" and "matte"
    // prefer borderless and "plain" does not.
    return menu.borderlessPaperTypes.contains(paperType);
}

std::optional<std::string> fallbackMediaValue(std::string_view paperSize, const DriverFamilyMenuProfile& menu) {
    const std::string* value = lookup(menu.fallbackMediaValues, paperSize);
    return value == nullptr ? std::nullopt : std::optional(*value);
}

std::optional<std::string> mediaTypeValue(std::string_view paperType, const DriverFamilyMenuProfile& menu) {
    const std::string* value = lookup(menu.mediaTypeValues, paperType);
    return value == nullptr ? std::nullopt : std::optional(*value);
}

std::vector<std::string> resolutionCandidates(std::string_view printQuality, const DriverFamilyMenuProfile& menu) {
    return entryOrStandard(menu.resolutionCandidates, printQuality);
}

std::vector<PrintQualityOptionAssignment> genericQualityAssignments(std::string_view printQuality, const DriverFamilyMenuProfile& menu) {
    return entryOrStandard(menu.genericQualityAssignments, printQuality);
}

std::vector<std::string> epsonMediaCandidates(std::string_view paperType, const DriverFamilyMenuProfile& menu) {
    const std::vector<std::string>* candidates = lookup(menu.epsonPhotoRules.mediaCandidates, paperType);
    // An unknown paper type yields an empty list, which the media rules in epsonPhotoRules then
    // carry as empty candidates.
    return candidates == nullptr ? std::vector<std::string>{} : *candidates;
}

std::vector<std::string> epsonQualityCandidates(std::string_view printQuality, const DriverFamilyMenuProfile& menu) {
    return entryOrStandard(menu.epsonPhotoRules.qualityCandidates, printQuality);
}

std::vector<PrintQualityCandidateRule> epsonPhotoRules(std::string_view paperType, std::string_view printQuality, bool appliedBorderless,
                                                       const DriverFamilyMenuProfile& menu) {
    const DriverFamilyMenuProfile::EpsonPhotoRules& rules = menu.epsonPhotoRules;
    std::vector<PrintQualityCandidateRule> result;
    // Every rule is built with the support flag set to true. The fixed rules always come first.
    for (const auto& rule : rules.fixedRules) result.push_back({rule.key, rule.candidateValues, true});
    if (appliedBorderless)
        for (const auto& rule : rules.borderlessRules) result.push_back({rule.key, rule.candidateValues, true});
    const std::vector<std::string> media = epsonMediaCandidates(paperType, menu);
    // Every media rule key receives the same candidate list. For example, for "glossy" both
    // EPIJ_Medi and MediaType get the glossy list from the profile.
    for (const auto& rule : rules.mediaCandidateRules) result.push_back({rule.key, media, true});
    // The quality rule is always last. An unknown quality takes the "standard" candidates through
    // entryOrStandard.
    result.push_back({rules.qualityCandidateRuleKey, epsonQualityCandidates(printQuality, menu), true});
    return result;
}

} // namespace zephrin::DriverFamilyMenuDictionary
