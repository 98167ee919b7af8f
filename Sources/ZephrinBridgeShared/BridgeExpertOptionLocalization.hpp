// Display labels for expert print options and their values, loaded once from the resource file
// "expert-option-localization.json" in the shared resource bundle. Immutable once loaded; the shared
// instance is safe to read from any thread.
#pragma once

#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct BridgeExpertOptionLocalization {
    static constexpr std::string_view resourceName = "expert-option-localization";
    static constexpr std::string_view resourceExtension = "json";

    using LabelMap = std::map<std::string, std::string>;

    std::int64_t schemaVersion = 0;
    LabelMap optionLabels;
    LabelMap fallbackOptionLabels;
    LabelMap globalValueLabels;
    std::map<std::string, LabelMap> optionValueLabels;

    // The process-wide labels, loaded on first read; a failure ends the program (exitForResourceError).
    static const BridgeExpertOptionLocalization& shared();
    // Finds and decodes the file over this program's candidate directories; throws BridgeResourceError.
    static BridgeExpertOptionLocalization load();
    // Decodes the first file that exists among candidates; throws BridgeResourceError naming it.
    static BridgeExpertOptionLocalization load(const std::vector<std::filesystem::path>& candidates);
    // Decodes JSON text; throws JSONDecodingError when a key is missing or mistyped.
    static BridgeExpertOptionLocalization decode(std::string_view json);

    // The label of an option: found under the key, then under the fallback, else the fallback itself.
    std::string optionLabel(std::string_view key, std::string_view fallback) const;
    // The label of one value of an option; a fallback that already holds Chinese is returned as is.
    std::string valueLabel(std::string_view optionKey, std::string_view value, std::string_view fallback) const;

    friend bool operator==(const BridgeExpertOptionLocalization&, const BridgeExpertOptionLocalization&) = default;
};

} // namespace zephrin
