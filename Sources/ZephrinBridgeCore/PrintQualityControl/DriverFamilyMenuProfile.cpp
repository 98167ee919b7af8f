/*
 * Defines the driver-family menu profile: decoding it from JSON, a compiled fallback with the same
 * shape, and turning a control entry into a PrintQualityControl. Decoding reads every section with
 * the require helpers and wraps each step in within, so a failure names its path. A missing or
 * mistyped value aborts the whole decode rather than leaving a partial profile. load hands the
 * decoder and the compiled fallback to the shared profile loader. The fallback is built once in a
 * static and copied out on each use.
 */
#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuProfile.hpp"

#include "ZephrinBridgeCore/PrintQualityControl/BridgeCoreResourceBundle.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileLoader.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

namespace zephrin {
using namespace json_decoding;
using Profile = DriverFamilyMenuProfile;

namespace {

// Runs decode and prefixes any decoding failure with where in the file it happened.
template <class Decode>
auto within(std::string_view where, Decode decode) -> decltype(decode()) {
    // Only JSONDecodingError is caught and rethrown. Any other exception passes through unchanged.
    try {
        return decode();
    } catch (const JSONDecodingError& error) {
        // Nested calls add prefixes from the outside in. For example, a bad choice label inside
        // the paperType control reads "controls: paperType: choices: " followed by the inner
        // message.
        throw JSONDecodingError(std::string(where) + ": " + error.what());
    }
}

// The array under key; throws JSONDecodingError when it is missing, null or no array.
const JSON& requireArray(const JSON& object, std::string_view key) {
    const JSON& value = requireValue(object, key);
    // requireValue has already rejected a missing or null value, so only the wrong type is
    // reported here.
    if (!value.is_array()) throw JSONDecodingError("\"" + std::string(key) + "\": expected an array");
    return value;
}

// An object of string keys whose values decode with decodeValue(value, key).
template <class Value, class DecodeValue>
Profile::Table<Value> requireTable(const JSON& object, std::string_view key, DecodeValue decodeValue) {
    // The table must be an object. Its own key name is passed so that errors name it.
    const JSON& table = requireObject(requireValue(object, key), key);
    Profile::Table<Value> result;
    // Each entry's name is passed to decodeValue, so errors inside an entry name the entry and not
    // the table.
    for (const auto& [name, value] : table.items()) result.emplace(name, decodeValue(value, name));
    return result;
}

// An array whose elements decode with decodeElement(element).
template <class Decode>
auto requireList(const JSON& object, std::string_view key, Decode decodeElement) {
    // decltype only names the element type. decodeElement is not called with the whole object
    // here.
    std::vector<decltype(decodeElement(object))> result;
    for (const JSON& element : requireArray(object, key))
        result.push_back(within(key, [&] { return decodeElement(requireObject(element, key)); }));
    return result;
}

// An object of string arrays; throws JSONDecodingError naming the key on any other shape.
Profile::Table<std::vector<std::string>> requireStringArrayTable(const JSON& object, std::string_view key) {
    return within(key, [&] {
        return requireTable<std::vector<std::string>>(object, key,
                                                      [](const JSON& value, const std::string& name) { return asStringArray(value, name); });
    });
}

// An object of strings; throws JSONDecodingError naming the key on any other shape.
Profile::Table<std::string> requireStringTable(const JSON& object, std::string_view key) {
    return within(key, [&] {
        return requireTable<std::string>(object, key, [](const JSON& value, const std::string& name) { return asString(value, name); });
    });
}

// One control choice; throws JSONDecodingError when a field is missing or mistyped.
Profile::ChoiceEntry decodeChoice(const JSON& json) {
    // The brace order must follow ChoiceEntry's field order: value, label, isRecommended.
    return {requireString(json, "value"), requireString(json, "label"), requireBool(json, "isRecommended")};
}

// The control entry under key; throws JSONDecodingError, prefixed with the key, on any fault.
Profile::ControlEntry decodeControl(const JSON& controls, std::string_view key) {
    return within(key, [&] {
        const JSON& json = requireObject(requireValue(controls, key), key);
        Profile::ControlEntry entry;
        entry.id = requireString(json, "id");
        entry.label = requireString(json, "label");
        entry.reason = requireString(json, "reason");
        // defaultValue may be absent. control() then falls back to the first choice.
        entry.defaultValue = optionalString(json, "defaultValue");
        entry.isUserAdjustable = requireBool(json, "isUserAdjustable");
        entry.choices = requireList(json, "choices", decodeChoice);
        return entry;
    });
}

// All eight control entries; throws JSONDecodingError when any is missing or faulty.
Profile::Controls decodeControls(const JSON& root) {
    return within("controls", [&] {
        const JSON& json = requireObject(requireValue(root, "controls"), "controls");
        // Braced initialisers run left to right, so the first faulty control in this order is the
        // one reported. The order must also match the member order of Controls.
        return Profile::Controls{decodeControl(json, "paperSize"),  decodeControl(json, "paperType"),
                                 decodeControl(json, "printQuality"), decodeControl(json, "fitMode"),
                                 decodeControl(json, "paperOrientation"), decodeControl(json, "borderless"),
                                 decodeControl(json, "colorStyle"), decodeControl(json, "enhancement")};
    });
}

// One option rule with its candidates; throws JSONDecodingError when a field is missing or mistyped.
Profile::CandidateRuleEntry decodeCandidateRule(const JSON& json) {
    return {requireString(json, "key"), requireStringArray(json, "candidateValues")};
}

// The Epson photo rules; throws JSONDecodingError, prefixed with where, on any fault.
Profile::EpsonPhotoRules decodeEpsonPhotoRules(const JSON& root) {
    return within("epsonPhotoRules", [&] {
        const JSON& json = requireObject(requireValue(root, "epsonPhotoRules"), "epsonPhotoRules");
        Profile::EpsonPhotoRules rules;
        rules.fixedRules = requireList(json, "fixedRules", decodeCandidateRule);
        rules.borderlessRules = requireList(json, "borderlessRules", decodeCandidateRule);
        rules.mediaCandidateRules =
            requireList(json, "mediaCandidateRules", [](const JSON& entry) { return Profile::CandidateKeyEntry{requireString(entry, "key")}; });
        rules.qualityCandidateRuleKey = requireString(json, "qualityCandidateRuleKey");
        rules.mediaCandidates = requireStringArrayTable(json, "mediaCandidates");
        rules.qualityCandidates = requireStringArrayTable(json, "qualityCandidates");
        return rules;
    });
}

// The four page-size mapping reasons; throws JSONDecodingError when any is missing or mistyped.
Profile::PageSizeMappingReasons decodeReasons(const JSON& root) {
    return within("pageSizeMappingReasons", [&] {
        const JSON& json = requireObject(requireValue(root, "pageSizeMappingReasons"), "pageSizeMappingReasons");
        return Profile::PageSizeMappingReasons{requireString(json, "exactBorderless"), requireString(json, "borderlessFallbackStandard"),
                                               requireString(json, "fuzzyBorderless"), requireString(json, "exactStandard")};
    });
}

// The quality assignments per app quality; throws JSONDecodingError on any fault.
Profile::Table<std::vector<PrintQualityOptionAssignment>> decodeGenericQualityAssignments(const JSON& root) {
    return within("genericQualityAssignments", [&] {
        return requireTable<std::vector<PrintQualityOptionAssignment>>(
            root, "genericQualityAssignments", [](const JSON& value, const std::string& name) {
                // The value under each quality must be an array, and the error names that quality.
                if (!value.is_array()) throw JSONDecodingError("\"" + name + "\": expected an array");
                std::vector<PrintQualityOptionAssignment> assignments;
                for (const JSON& entry : value)
                    assignments.push_back(within(name, [&] {
                        // The result is discarded, because the call only serves to throw when an
                        // entry is not an object.
                        requireObject(entry, name);
                        return PrintQualityOptionAssignment{requireString(entry, "key"), requireString(entry, "value")};
                    }));
                return assignments;
            });
    });
}

// A compiled control entry.
Profile::ControlEntry entry(std::string id, std::string label, std::string reason, std::optional<std::string> defaultValue,
                            bool isUserAdjustable, std::vector<Profile::ChoiceEntry> choices) {
    return {std::move(id), std::move(label), std::move(reason), std::move(defaultValue), isUserAdjustable, std::move(choices)};
}

// The profile compiled into the service: every value the menus and tickets need.
Profile makeFallback() {
    // Must cover every key that decode requires, since this value takes the decoded profile's
    // place.
    Profile p;
    p.schemaVersion = 1;
    // Within each list the order is preference order. For example, "4x6" is tried before
    // "Index4x6".
    p.pageSizeCandidates = {{"a4", {"A4"}},
                            {"fiveInch", {"PhotoL", "3.5x5"}},
                            {"fourBySix", {"4x6", "Index4x6", "na_index-4x6_4x6in"}},
                            {"fiveBySeven", {"5x7", "na_5x7_5x7in"}}};
    // This order is the paper-size menu's display order. fourBySix is the recommended default when
    // the queue offers it.
    p.paperSizeMenuDefinitions = {{"fiveInch", "3.5 x 5 in", false},
                                  {"fourBySix", "4 x 6 in", true},
                                  {"fiveBySeven", "5 x 7 in", false},
                                  {"a4", "A4", false}};
    // Needles are matched as substrings of lower-cased value-plus-label text. For example, a label
    // "102 x 152 mm" matches fourBySix.
    p.fuzzyPageSizeNeedles = {{"a4", {"a4", "210x297", "210 x 297"}},
                              {"fiveInch", {"3.5x5", "3.5 x 5", "89x127", "89 x 127"}},
                              {"fourBySix", {"4x6", "4 x 6", "102x152", "102 x 152"}},
                              {"fiveBySeven", {"5x7", "5 x 7", "127x178", "127 x 178"}}};
    // pageSizeCandidates appends these to each base value, for example "A4" becomes
    // "A4.Borderless" and "A4-borderless".
    p.borderlessSuffixes = {".Borderless", "-borderless"};
    p.borderlessMarkers = {"borderless", "fullbleed", "nmgn"};
    p.borderlessLabelSuffix = " Borderless";
    // The brace order follows PageSizeMappingReasons, which is the same order decodeReasons reads.
    p.pageSizeMappingReasons = {"exact-borderless", "borderless-fallback-standard", "fuzzy-borderless", "exact-standard"};
    p.fallbackMediaValues = {{"a4", "iso_a4_210x297mm"},
                             {"fiveInch", "oe_photo-l_3.5x5in"},
                             {"fourBySix", "na_index-4x6_4x6in"},
                             {"fiveBySeven", "na_5x7_5x7in"}};
    p.borderlessPaperTypes = {"glossy", "matte"};
    // Each quality table here has a "standard" entry, so entryOrStandard always finds values for
    // unknown qualities.
    p.resolutionCandidates = {{"standard", {"360x360dpi", "300dpi", "300x300dpi"}},
                              {"best", {"720x720dpi", "600dpi", "600x600dpi"}},
                              {"proof", {"180x180dpi", "180dpi", "300dpi", "300x300dpi"}}};
    p.genericQualityAssignments = {{"standard", {{"print-quality", "normal"}, {"printer-resolution", "360dpi"}}},
                                   {"best", {{"print-quality", "high"}, {"printer-resolution", "720dpi"}}},
                                   {"proof", {{"print-quality", "normal"}, {"printer-resolution", "180dpi"}}}};
    // The keys match the paperType choice values below, so every offered type has a media-type
    // mapping.
    p.mediaTypeValues = {{"plain", "stationery"}, {"glossy", "photographic-glossy"}, {"matte", "photographic-matte"}};
    // The entries must stay in Controls member order, the same order decodeControls reads. Paper
    // size has no choices of its own because paperSizeControl builds them from the queue.
    p.controls = {
        entry("paperSize", "Paper size", "page-size-supported-by-current-queue", std::nullopt, true, {}),
        entry("paperType", "Paper type", "paper-type-supported-by-current-queue", "glossy", true,
              {{"plain", "Plain paper", false}, {"glossy", "Glossy photo paper", true}, {"matte", "Matte photo paper", false}}),
        entry("printQuality", "Quality", "quality-mapped-by-menu-dictionary", "best", true,
              {{"standard", "Standard", false}, {"best", "Best", true}, {"proof", "Proof", false}}),
        entry("fitMode", "Fit mode", "rendering-pipeline-control", "fill", true, {{"fill", "Fill paper", true}, {"fit", "Fit image", false}}),
        entry("paperOrientation", "Paper orientation", "rendering-pipeline-control", "auto", true,
              {{"auto", "Auto", true}, {"portrait", "Portrait", false}, {"landscape", "Landscape", false}}),
        entry("borderless", "Borderless", "borderless-page-size-detected", "auto", true,
              {{"auto", "Auto", true}, {"on", "On", false}, {"off", "Off", false}}),
        entry("colorStyle", "Color style", "epson-epij-color-controls-detected", "trueColor", false,
              {{"trueColor", "True color", true}, {"vivid", "Vivid", false}}),
        entry("enhancement", "Enhancement", "epson-photo-enhance-option-detected", "off", false, {{"off", "Off", true}, {"on", "On", false}}),
    };
    // These rules are sent first on every Epson photo ticket, each with one candidate value.
    p.epsonPhotoRules.fixedRules = {
        {"EPIJ_Ink_", {"1"}}, {"EPIJ_Mode", {"0"}}, {"EPIJ_OSColMat", {"1"}}, {"EPIJ_CMat", {"0"}}, {"EPIJ_CCor", {"4"}}};
    // These rules are added only when borderless printing is applied.
    p.epsonPhotoRules.borderlessRules = {{"EPIJ_Bdls", {"1"}}, {"EPIJ_exmg", {"0"}}};
    p.epsonPhotoRules.mediaCandidateRules = {{"EPIJ_Medi"}, {"MediaType"}};
    p.epsonPhotoRules.qualityCandidateRuleKey = "EPIJ_Qual";
    // The keys match the paperType choice values, so each offered type has Epson media candidates,
    // listed in preference order.
    p.epsonPhotoRules.mediaCandidates = {{"plain", {"0"}}, {"glossy", {"13", "145", "92"}}, {"matte", {"15", "12"}}};
    // The keys match the printQuality choice values. Within each list the order is preference
    // order.
    p.epsonPhotoRules.qualityCandidates = {{"standard", {"304", "303"}}, {"best", {"306", "305"}}, {"proof", {"303", "304"}}};
    return p;
}

} // namespace

PrintQualityControl Profile::ControlEntry::control(const std::optional<std::string>& defaultValue,
                                                   const std::optional<std::vector<PrintQualityControlChoice>>& choices) const {
    PrintQualityControl control;
    control.id = id;
    control.label = label;
    control.reason = reason;
    control.isUserAdjustable = isUserAdjustable;
    // Explicit choices replace the profile's list completely. Otherwise the profile choices are
    // copied with no locale.
    if (choices) {
        control.choices = *choices;
    } else {
        for (const ChoiceEntry& choice : this->choices)
            control.choices.push_back({choice.value, choice.label, std::nullopt, choice.isRecommended});
    }
    // The default comes from the argument first, then the profile entry's default, then the first
    // choice. With none of these, for example the paper-size entry called without arguments,
    // control.defaultValue keeps whatever PrintQualityControl gives it.
    if (const auto& chosen = defaultValue ? defaultValue : this->defaultValue) control.defaultValue = *chosen;
    else if (!control.choices.empty()) control.defaultValue = control.choices.front().value;
    return control;
}

Profile Profile::decode(std::string_view json) {
    const JSON root = parse(json);
    // The root must be a JSON object before any key is read.
    requireObject(root, "driver family menu profile");
    Profile p;
    p.schemaVersion = requireInt64(root, "schemaVersion");
    p.pageSizeCandidates = requireStringArrayTable(root, "pageSizeCandidates");
    p.paperSizeMenuDefinitions = requireList(root, "paperSizeMenuDefinitions", [](const JSON& entry) {
        return PaperSizeMenuDefinitionEntry{requireString(entry, "appValue"), requireString(entry, "fallbackLabel"),
                                            requireBool(entry, "isRecommended")};
    });
    p.fuzzyPageSizeNeedles = requireStringArrayTable(root, "fuzzyPageSizeNeedles");
    p.borderlessSuffixes = requireStringArray(root, "borderlessSuffixes");
    p.borderlessMarkers = requireStringArray(root, "borderlessMarkers");
    p.borderlessLabelSuffix = requireString(root, "borderlessLabelSuffix");
    p.pageSizeMappingReasons = decodeReasons(root);
    p.fallbackMediaValues = requireStringTable(root, "fallbackMediaValues");
    // Duplicate types in the array collapse into one set entry.
    for (std::string& type : requireStringArray(root, "borderlessPaperTypes")) p.borderlessPaperTypes.insert(std::move(type));
    p.resolutionCandidates = requireStringArrayTable(root, "resolutionCandidates");
    p.genericQualityAssignments = decodeGenericQualityAssignments(root);
    p.mediaTypeValues = requireStringTable(root, "mediaTypeValues");
    p.controls = decodeControls(root);
    // The sections are decoded one after another, so the first faulty section ends the decode by
    // throwing and no profile is returned.
    p.epsonPhotoRules = decodeEpsonPhotoRules(root);
    return p;
}

const Profile& Profile::fallback() {
    // The fallback is built on first use only, once even under concurrent calls. Each later call
    // returns the same instance.
    static const Profile compiled = makeFallback();
    return compiled;
}

Profile Profile::load(const PrintQualityProfileResourceProviding& provider) {
    // The fallback is passed as a lambda, so a copy of the compiled profile is made only if the
    // loader calls it.
    return PrintQualityProfileLoader::decode<Profile>(resource, provider, [] { return fallback(); });
}

Profile Profile::load() {
    // The no-argument load reads the profile through the core resource bundle's provider.
    // profile() in the dictionary calls this once.
    return load(BundlePrintQualityProfileResourceProvider(BridgeCoreResourceBundle::sharedOrExit()));
}

} // namespace zephrin
