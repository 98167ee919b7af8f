// The data behind DriverFamilyMenuDictionary: app paper sizes, paper types and qualities mapped to
// driver values, the borderless words, the control descriptions and the Epson photo rules. Read from
// the resource "driver-family-menu-dictionary" or, whole, from the compiled profile. Only the
// dictionary reads it. A plain value; safe to share across threads.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityControlsSchema.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResource.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityResolvedTicket.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct DriverFamilyMenuProfile {
    template <class Value>
    using Table = std::map<std::string, Value, std::less<>>;  // keyed by app value, exact match

    struct PaperSizeMenuDefinitionEntry {
        std::string appValue;
        std::string fallbackLabel;
        bool isRecommended = false;
        friend bool operator==(const PaperSizeMenuDefinitionEntry&, const PaperSizeMenuDefinitionEntry&) = default;
    };

    struct PageSizeMappingReasons {
        std::string exactBorderless;
        std::string borderlessFallbackStandard;
        std::string fuzzyBorderless;
        std::string exactStandard;
        friend bool operator==(const PageSizeMappingReasons&, const PageSizeMappingReasons&) = default;
    };

    struct ChoiceEntry {
        std::string value;
        std::string label;
        bool isRecommended = false;
        friend bool operator==(const ChoiceEntry&, const ChoiceEntry&) = default;
    };

    struct ControlEntry {
        std::string id;
        std::string label;
        std::string reason;
        std::optional<std::string> defaultValue;
        bool isUserAdjustable = false;
        std::vector<ChoiceEntry> choices;

        // The control offered to the phone: the given default and choices when passed, else the
        // entry's; the default falls back to the first choice's value, then to the empty text.
        PrintQualityControl control(const std::optional<std::string>& defaultValue = std::nullopt,
                                    const std::optional<std::vector<PrintQualityControlChoice>>& choices = std::nullopt) const;

        friend bool operator==(const ControlEntry&, const ControlEntry&) = default;
    };

    struct Controls {
        ControlEntry paperSize;
        ControlEntry paperType;
        ControlEntry printQuality;
        ControlEntry fitMode;
        ControlEntry paperOrientation;
        ControlEntry borderless;
        ControlEntry colorStyle;
        ControlEntry enhancement;
        friend bool operator==(const Controls&, const Controls&) = default;
    };

    struct CandidateRuleEntry {
        std::string key;
        std::vector<std::string> candidateValues;
        friend bool operator==(const CandidateRuleEntry&, const CandidateRuleEntry&) = default;
    };

    struct CandidateKeyEntry {
        std::string key;
        friend bool operator==(const CandidateKeyEntry&, const CandidateKeyEntry&) = default;
    };

    struct EpsonPhotoRules {
        std::vector<CandidateRuleEntry> fixedRules;
        std::vector<CandidateRuleEntry> borderlessRules;
        std::vector<CandidateKeyEntry> mediaCandidateRules;
        std::string qualityCandidateRuleKey;
        Table<std::vector<std::string>> mediaCandidates;
        Table<std::vector<std::string>> qualityCandidates;
        friend bool operator==(const EpsonPhotoRules&, const EpsonPhotoRules&) = default;
    };

    static constexpr PrintQualityProfileResource resource = PrintQualityProfileResource::driverFamilyMenuDictionary;

    std::int64_t schemaVersion = 0;
    Table<std::vector<std::string>> pageSizeCandidates;
    std::vector<PaperSizeMenuDefinitionEntry> paperSizeMenuDefinitions;
    Table<std::vector<std::string>> fuzzyPageSizeNeedles;
    std::vector<std::string> borderlessSuffixes;
    std::vector<std::string> borderlessMarkers;
    std::string borderlessLabelSuffix;
    PageSizeMappingReasons pageSizeMappingReasons;
    Table<std::string> fallbackMediaValues;
    std::set<std::string, std::less<>> borderlessPaperTypes;
    Table<std::vector<std::string>> resolutionCandidates;
    Table<std::vector<PrintQualityOptionAssignment>> genericQualityAssignments;
    Table<std::string> mediaTypeValues;
    Controls controls;
    EpsonPhotoRules epsonPhotoRules;

    // Decodes the profile's JSON text; throws JSONDecodingError when a required key is missing, null
    // or of the wrong type anywhere in it. Unknown keys are ignored.
    static DriverFamilyMenuProfile decode(std::string_view json);

    // The profile compiled into the service, built once.
    static const DriverFamilyMenuProfile& fallback();

    // The profile from provider, or a copy of the compiled one when it is missing or invalid (the
    // failure is recorded in PrintQualityProfileResourceDiagnostics). Never fails.
    static DriverFamilyMenuProfile load(const PrintQualityProfileResourceProviding& provider);

    // The profile from the core resource bundle, as above; ends the process when the bundle cannot be found.
    static DriverFamilyMenuProfile load();

    friend bool operator==(const DriverFamilyMenuProfile&, const DriverFamilyMenuProfile&) = default;
};

} // namespace zephrin
