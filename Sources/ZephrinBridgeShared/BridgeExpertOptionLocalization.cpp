/*
 * Reads a JSON resource of display labels into four label maps and answers label queries against
 * them. decode checks and copies the JSON, load decodes the first resource found among candidate
 * directories, and shared keeps one instance for the process. optionLabel and valueLabel chain the
 * private lookup over several maps; lookup tries an exact key, then ignores case, then compares a
 * compact form without spaces, hyphens and underscores.
 */
#include "ZephrinBridgeShared/BridgeExpertOptionLocalization.hpp"

#include "ZephrinBridgeShared/BridgeResourceError.hpp"
#include "ZephrinBridgeShared/BridgeResourceLocator.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin {
namespace fs = std::filesystem;
using namespace json_decoding;

namespace {

std::string fileName() {
    return std::string(BridgeExpertOptionLocalization::resourceName) + "." +
           std::string(BridgeExpertOptionLocalization::resourceExtension);
}

// Trimmed, lower-cased, without white space, hyphens and underscores anywhere.
std::string compactLookupKey(std::string_view text) {
    const std::string lower = lowercased(trimmingWhitespaceAndNewlines(text));
    std::string compact;
    compact.reserve(lower.size());
    // Walks the string one UTF-8 scalar at a time, since bytes of the form 10xxxxxx continue a
    // scalar; multi-byte characters are kept or dropped whole. Example: " Print-Quality " becomes
    // "printquality".
    for (std::size_t i = 0; i < lower.size();) {
        std::size_t next = i + 1;
        while (next < lower.size() && (static_cast<unsigned char>(lower[next]) & 0xC0) == 0x80) ++next;
        const std::string_view scalar(lower.data() + i, next - i);
        // A scalar is dropped when it is a hyphen or underscore, or when trimming shortens it,
        // which marks it as white space or a newline.
        if (scalar != "-" && scalar != "_" && trimmingWhitespaceAndNewlines(scalar).size() == scalar.size())
            compact.append(scalar);
        i = next;
    }
    return compact;
}

// One map, one key: exact, then ignoring case, then compact; entries with empty labels never count.
std::optional<std::string> lookup(const BridgeExpertOptionLocalization::LabelMap& map, std::string_view key) {
    const std::string trimmed = trimmingWhitespaceAndNewlines(key);
    if (trimmed.empty()) return std::nullopt;
    // Map keys are not trimmed, so this exact step only hits keys stored without surrounding
    // space. The later steps scan the whole map in key order, and the first matching candidate
    // wins.
    if (const auto it = map.find(trimmed); it != map.end() && !it->second.empty()) return it->second;
    for (const auto& [candidate, label] : map)
        if (!label.empty() && equalsIgnoringCase(candidate, trimmed)) return label;
    const std::string compact = compactLookupKey(trimmed);
    for (const auto& [candidate, label] : map)
        if (!label.empty() && compactLookupKey(candidate) == compact) return label;
    return std::nullopt;
}

bool containsLocalizedText(std::string_view text) { return containsCJKUnifiedIdeograph(text); }

} // namespace

BridgeExpertOptionLocalization BridgeExpertOptionLocalization::decode(std::string_view json) {
    const JSON root = parse(json);
    requireObject(root, "expert option localization");
    BridgeExpertOptionLocalization labels;
    labels.schemaVersion = requireInt64(root, "schemaVersion");
    labels.optionLabels = requireStringMap(root, "optionLabels");
    labels.fallbackOptionLabels = requireStringMap(root, "fallbackOptionLabels");
    labels.globalValueLabels = requireStringMap(root, "globalValueLabels");
    const JSON& perOption = requireValue(root, "optionValueLabels");
    requireObject(perOption, "optionValueLabels");
    // Per-option labels sit one level deeper: each option name holds its own map of value labels.
    for (const auto& [option, values] : perOption.items())
        labels.optionValueLabels.emplace(option, asStringMap(values, "optionValueLabels"));
    return labels;
}

BridgeExpertOptionLocalization BridgeExpertOptionLocalization::load(const std::vector<fs::path>& candidates) {
    return decodeFirstResource(candidates, fileName(), decode);
}

BridgeExpertOptionLocalization BridgeExpertOptionLocalization::load() {
    return load(BridgeResourceLocator::candidateDirectories(BridgeRuntimeDefaults::bundleName, __FILE__,
                                                            ResourceSearchContext::current()));
}

const BridgeExpertOptionLocalization& BridgeExpertOptionLocalization::shared() {
    // Function-local static: loaded once on first call, and concurrent first calls wait for that
    // single load.
    static const BridgeExpertOptionLocalization instance = loadOrExit([] { return load(); });
    return instance;
}

std::string BridgeExpertOptionLocalization::optionLabel(std::string_view key, std::string_view fallback) const {
    if (auto label = lookup(optionLabels, key)) return *label;
    if (auto label = lookup(fallbackOptionLabels, key)) return *label;
    // Order: the key in both maps, then the fallback in both maps. Example: key "dpi" found
    // nowhere and fallback "Resolution" found in fallbackOptionLabels gives that label; found
    // nowhere, "Resolution" itself comes back.
    if (auto label = lookup(optionLabels, fallback)) return *label;
    if (auto label = lookup(fallbackOptionLabels, fallback)) return *label;
    return std::string(fallback);
}

std::string BridgeExpertOptionLocalization::valueLabel(std::string_view optionKey, std::string_view value,
                                                       std::string_view fallback) const {
    // A fallback holding a CJK unified ideograph counts as already localized and skips every map.
    if (containsLocalizedText(fallback)) return std::string(fallback);
    for (const auto& [option, values] : optionValueLabels) {
        if (!equalsIgnoringCase(option, optionKey)) continue;
        if (auto label = lookup(values, value)) return *label;
        // Only the first option name equal to optionKey ignoring case is searched; without a label
        // there, the loop stops and the global labels are tried.
        break;
    }
    if (auto label = lookup(globalValueLabels, value)) return *label;
    if (auto label = lookup(globalValueLabels, fallback)) return *label;
    return std::string(fallback);
}

} // namespace zephrin
