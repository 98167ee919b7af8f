/*
 * Reads printer-state and printer-state-reasons from the JSON object CUPS returns for one queue
 * and turns them, with the caller's physical-evidence flag, into a QueueDiscoveryEvidence;
 * attributeValues flattens one attribute into texts and is also used by QueueResolver for the
 * reasons.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolverEvidenceParser.hpp"

#include <algorithm>

#include "ZephrinBridgeCore/Printer/BridgePrinterDeviceMatcher.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin::QueueResolverEvidenceParser {
namespace {

// Appends one attribute value as text; "no-value" appends nothing.
void appendValue(const nlohmann::json& value, std::vector<std::string>& texts) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text != "no-value") texts.push_back(text);
    } else if (value.is_number_integer()) {
        // Unsigned values are read as unsigned so those above the signed 64-bit range keep their
        // digits.
        texts.push_back(value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>()) : std::to_string(value.get<std::int64_t>()));
    } else {
        // Booleans, floats and anything else become their JSON text, e.g. true as "true".
        texts.push_back(value.dump());
    }
}

// The state in lower case with "_" as "-".
std::string normalisedState(const std::string& state) {
    std::string text = lowercased(state);
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

} // namespace

std::vector<std::string> attributeValues(std::string_view name, const nlohmann::json& attributes) {
    std::vector<std::string> texts;
    // Anything but an object gives no texts.
    if (!attributes.is_object()) return texts;
    const auto entry = attributes.find(name);
    if (entry == attributes.end()) return texts;
    if (entry->is_array()) {
        for (const auto& value : *entry) appendValue(value, texts);
    } else {
        appendValue(*entry, texts);
    }
    return texts;
}

QueueDiscoveryEvidence parse(const nlohmann::json& attributes, bool hasPhysicalEvidence) {
    const std::vector<std::string> reasons = attributeValues("printer-state-reasons", attributes);
    std::vector<std::string> states = attributeValues("printer-state", attributes);
    // States are normalised so "Idle" or "IDLE" match "idle"; the numeric forms pass through
    // unchanged.
    std::transform(states.begin(), states.end(), states.begin(), normalisedState);
    const auto hasState = [&](std::string_view word, std::string_view number) {
        return std::any_of(states.begin(), states.end(), [&](const std::string& state) { return state == word || state == number; });
    };
    const bool idle = hasState("idle", "3");
    const bool processing = hasState("processing", "4");
    const bool stopped = hasState("stopped", "5");
    const bool hasConnectionIssue = BridgePrinterDeviceMatcher::hasActionableConnectionIssueReason(reasons, idle);
    const bool needsAttention = BridgePrinterDeviceMatcher::hasAttentionReason(reasons);

    QueueStatus status = QueueStatus::unknown;
    // Order matters: reasons needing attention win over everything, and a connection problem
    // without physical evidence wins over the reported state, so a queue reporting idle with such
    // a problem comes out offline; with several states, idle is checked before processing and
    // stopped.
    if (needsAttention) status = QueueStatus::paused;
    else if (hasConnectionIssue && !hasPhysicalEvidence) status = processing ? QueueStatus::printing : QueueStatus::offline;
    else if (idle) status = QueueStatus::idle;
    else if (processing) status = QueueStatus::printing;
    else if (stopped) status = QueueStatus::paused;
    return {status, hasConnectionIssue, hasPhysicalEvidence};
}

} // namespace zephrin::QueueResolverEvidenceParser
