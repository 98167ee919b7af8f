/*
 * Builds print-quality option definitions from a queue's driver option records and the PPD's
 * localized labels. Each record must be a JSON object with a text "keyword". Its "choices" array
 * gives the values in order, and the labels, looked up by keyword and then by choice, take
 * precedence over each record's own "text" for display names. The small helpers read a text key
 * safely, or find a label in a map, and answer none when there is nothing to read.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSDriverOptionDefinitionMapper.hpp"

#include <optional>

namespace zephrin::CUPSDriverOptionDefinitionMapper {
namespace {

// The text under key; none when the record is not a map or the value is missing or not a text.
std::optional<std::string> text(const PrintSystemRecord& record, const char* key) {
    // Arrays, nulls and other non-object records give none here, so the caller can call this on
    // any JSON value.
    if (!record.is_object()) return std::nullopt;
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The localized label of the key in the map; none when there is none.
template <class Map>
const PPDLocalizedText* localized(const Map& labels, const std::string& key) {
    const auto found = labels.find(key);
    return found == labels.end() ? nullptr : &found->second;
}

} // namespace

std::map<std::string, PrintQualityOptionDefinition> map(const std::vector<PrintSystemRecord>& records, const PPDLocalizedLabels& labels) {
    // A static empty map gives choiceLabels something to refer to when a keyword has no value
    // labels, so the choice loop needs no separate branch.
    static const std::map<std::string, PPDLocalizedText> noChoiceLabels;
    std::map<std::string, PrintQualityOptionDefinition> definitions;
    for (const PrintSystemRecord& record : records) {
        const std::optional<std::string> keyword = text(record, "keyword");
        if (!keyword || keyword->empty()) continue;
        PrintQualityOptionDefinition definition;
        definition.name = *keyword;
        const auto valueLabels = labels.valueLabels.find(*keyword);
        const auto& choiceLabels = valueLabels == labels.valueLabels.end() ? noChoiceLabels : valueLabels->second;
        // The record is an object here, because text found its keyword in it.
        const auto choices = record.find("choices");
        // A "choices" key that is missing or not an array leaves the definition with no values; it
        // is still added.
        if (choices != record.end() && choices->is_array()) {
            for (const PrintSystemRecord& choiceRecord : *choices) {
                const std::optional<std::string> choice = text(choiceRecord, "choice");
                if (!choice) continue;
                definition.values.push_back(*choice);
                // An empty choice is kept among the values in order, but it never gets a display
                // name or a locale.
                if (choice->empty()) continue;
                const PPDLocalizedText* localizedChoice = localized(choiceLabels, *choice);
                // A localized label wins over the record's own text. For example, choice "Gray"
                // with a French label "Niveaux de gris" shows that label, otherwise the record's
                // "text". If both are missing, the label is empty and no display name is stored.
                const std::string label = localizedChoice != nullptr ? localizedChoice->label : text(choiceRecord, "text").value_or("");
                if (!label.empty()) definition.valueDisplayNames[*choice] = label;
                // The locale is stored whenever a localized label was found, even if that label is
                // empty and so gave no display name.
                if (localizedChoice != nullptr) definition.valueDisplayLocales[*choice] = localizedChoice->locale;
            }
        }
        if (const PPDLocalizedText* option = localized(labels.optionLabels, *keyword)) {
            definition.displayName = option->label;
            definition.displayLocale = option->locale;
        } else {
            // Without a localized option label, displayName stays none when the record has no text
            // "text".
            definition.displayName = text(record, "text");
        }
        definition.defaultValue = text(record, "default");
        definitions.insert_or_assign(*keyword, std::move(definition));
    }
    return definitions;
}

} // namespace zephrin::CUPSDriverOptionDefinitionMapper
