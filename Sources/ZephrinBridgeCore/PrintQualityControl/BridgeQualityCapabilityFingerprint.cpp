/*
 * Makes a capability fingerprint by flattening a queue's snapshot into a map from line keys to
 * texts, then ticket-hashing that map. Unordered name lists are sorted before joining. Each
 * option, control and choice writes lines under keys that carry its name, id or value, so the
 * sorted map, not the walk order, fixes the hashed order. Controls and choices are stably sorted
 * so that, among entries sharing an id or value, the later one in the given list writes last.
 */
#include "ZephrinBridgeCore/PrintQualityControl/BridgeQualityCapabilityFingerprint.hpp"

#include "ZephrinBridgeCore/PrintQualityControl/BridgeTicketHashing.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTextJoining.hpp"

#include <algorithm>

namespace zephrin::BridgeQualityCapabilityFingerprint {
namespace {

// The texts in ascending order, joined with ",".
std::string sortedJoined(std::vector<std::string> texts) {
    // Sorting makes one set give one line whatever its order, e.g. {"b", "a"} gives "a,b".
    std::sort(texts.begin(), texts.end());
    return joinedWithCommas(texts);
}

// "1" for true, "0" for false.
std::string flag(bool value) { return value ? "1" : "0"; }

// The items in ascending order of key(item), equal keys in their given order.
template <class Item, class Key>
std::vector<const Item*> stablySorted(const std::vector<Item>& items, Key key) {
    std::vector<const Item*> sorted;
    sorted.reserve(items.size());
    // The pointers borrow from items, here the snapshot's own lists, which outlive their use in
    // make.
    for (const Item& item : items) sorted.push_back(&item);
    // Stability keeps equal keys in their given order, so the last of them writes last into lines
    // and wins.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Item* a, const Item* b) { return key(*a) < key(*b); });
    return sorted;
}

} // namespace

std::string make(const PrinterCapabilitySnapshot& from) {
    const UnifiedPrintCapability& capability = from.capability;
    // Later writes of an equal line key win, as two controls or choices with one id would otherwise clash.
    std::map<std::string, std::string> lines;
    lines["queue"] = from.queueName;
    lines["source"] = capability.source;
    lines["detected_options"] = sortedJoined(capability.detectedOptionNames);
    lines["private_families"] = sortedJoined(capability.privateFamilies);
    lines["matched_dictionaries"] = sortedJoined(capability.matchedDictionaryIDs);

    for (const auto& [name, option] : capability.optionsByName) {
        const std::string prefix = "option." + name + ".";
        lines[prefix + "name"] = option.name;
        // An absent and an empty display name produce the same line.
        lines[prefix + "display_name"] = option.displayName.value_or("");
        lines[prefix + "display_locale"] = option.displayLocale.value_or("");
        // The option's values are joined in their given order, not sorted.
        lines[prefix + "values"] = joinedWithCommas(option.values);
        lines[prefix + "default"] = option.defaultValue.value_or("");
        for (const auto& [value, label] : option.valueDisplayNames) lines[prefix + "value_display." + value] = label;
        for (const auto& [value, locale] : option.valueDisplayLocales) lines[prefix + "value_locale." + value] = locale;
    }

    // With two controls of one id, the later control's label, default and other lines overwrite
    // the earlier one's.
    for (const PrintQualityControl* control : stablySorted(from.controlsSchema.controls, [](const auto& c) -> const std::string& { return c.id; })) {
        const std::string prefix = "control." + control->id + ".";
        lines[prefix + "label"] = control->label;
        lines[prefix + "default"] = control->defaultValue;
        lines[prefix + "adjustable"] = flag(control->isUserAdjustable);
        lines[prefix + "reason"] = control->reason;
        for (const PrintQualityControlChoice* choice : stablySorted(control->choices, [](const auto& c) -> const std::string& { return c.value; })) {
            const std::string choicePrefix = prefix + "choice." + choice->value + ".";
            lines[choicePrefix + "label"] = choice->label;
            lines[choicePrefix + "locale"] = choice->labelLocale.value_or("");
            lines[choicePrefix + "recommended"] = flag(choice->isRecommended);
        }
    }
    // The whole map, one entry per line key, is the hash input.
    return BridgeTicketHashing::ticketHash(BridgeTicketHashInput(lines));
}

} // namespace zephrin::BridgeQualityCapabilityFingerprint
