/*
 * Implements inspectIPP in three steps. First, every reason and state is normalized to lower case
 * with dashes. Second, the reasons are joined into one text that is searched for keyword
 * fragments, and the states are tested for idle, processing and stopped by word or IPP number.
 * Third, the rules run in order: paper, jam and door faults come first, so they decide even when
 * no physical printer was seen. Without that evidence the queue is searching or offline. Otherwise
 * idle, connection, paused, processing and stopped are tried in turn, and all verdicts share one
 * evidence map.
 */
#include "ZephrinDodIzozud/Domain/PrintingDomain/QueueInspectionPolicy.hpp"

#include "ZephrinBridgeCore/Printer/BridgePrinterDeviceMatcher.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace zephrin::QueueInspectionPolicy {
namespace {

using Key = QueueInspectionMessageKey;

// Lower-cased with every "_" as "-".
std::string normalized(std::string_view text) {
    std::string result = lowercased(text);
    // Makes "media_empty" and "Media-Empty" both match the needle "media-empty".
    std::replace(result.begin(), result.end(), '_', '-');
    return result;
}

// The texts joined with separator.
std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The separator goes only between texts: no texts give "", and one text gives itself.
        if (i > 0) result += separator;
        result += texts[i];
    }
    return result;
}

// Whether text contains any of the needles as a substring, so suffixed keywords count too.
bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
    // Example: "media-empty-warning" contains "media-empty", so it matches that rule.
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

// True when some state is the word or its IPP number.
bool hasState(const std::vector<std::string>& states, std::string_view word, std::string_view number) {
    return std::any_of(states.begin(), states.end(), [&](const std::string& state) { return state == word || state == number; });
}

// The evidence attached to every verdict: reasons cut to 160 characters, states to 80.
std::map<std::string, std::string> ippEvidenceFields(const std::string& reasonText, const std::vector<std::string>& states,
                                                     bool hasPhysicalEvidence) {
    return {{"reason_summary", characterPrefix(reasonText, 160)},
            {"states", characterPrefix(joined(states, ","), 80)},
            {"has_physical_evidence", hasPhysicalEvidence ? "true" : "false"}};
}

} // namespace

QueueInspection inspectIPP(const std::vector<std::string>& reasons, const std::vector<std::string>& states,
                           bool hasPhysicalEvidence) {
    std::vector<std::string> normalizedReasons, normalizedStates;
    for (const std::string& reason : reasons) normalizedReasons.push_back(normalized(reason));
    for (const std::string& state : states) normalizedStates.push_back(normalized(state));
    // No needle contains a space, so a match always lies inside one reason and never spans two.
    const std::string reasonText = joined(normalizedReasons, " ");
    const bool idle = hasState(normalizedStates, "idle", "3");
    const bool processing = hasState(normalizedStates, "processing", "4");
    const bool stopped = hasState(normalizedStates, "stopped", "5");
    // Gets the raw reasons rather than the normalized ones, together with the idle flag.
    const bool actionable = BridgePrinterDeviceMatcher::hasActionableConnectionIssueReason(reasons, idle);
    const auto fields = ippEvidenceFields(reasonText, normalizedStates, hasPhysicalEvidence);

    // Every verdict carries the same evidence map, and its recoverable flag is passed twice.
    const auto verdict = [&](QueueStatus status, std::optional<std::string> reasonCode, bool recoverable,
                             std::optional<Key> messageKey, std::string ruleID) {
        return QueueInspection{status,      std::move(reasonCode), std::nullopt, recoverable, recoverable,
                               messageKey, QueueInspectionRuleEvidence{std::move(ruleID), fields}};
    };
    const bool connecting = containsAny(reasonText, {"connecting-to-device"});

    // Example: reasons ["media-empty-error"], states ["stopped"], no physical evidence. This gives
    // paused with rule ipp.media_empty, because this check runs before the evidence test.
    if (containsAny(reasonText, {"media-empty", "media-needed", "paper-empty", "paper-out", "out-of-paper"}))
        return verdict(QueueStatus::paused, "media-empty", true, Key::mediaEmpty, "ipp.media_empty");
    if (containsAny(reasonText, {"media-jam", "paper-jam", "jammed"}))
        return verdict(QueueStatus::paused, "media-jam", true, Key::mediaJam, "ipp.media_jam");
    if (containsAny(reasonText, {"door-open", "cover-open"}))
        return verdict(QueueStatus::paused, "door-open", true, Key::doorOpen, "ipp.door_open");
    // Without a physical printer, only the three faults above avoid searching or offline.
    if (!hasPhysicalEvidence) {
        if (connecting)
            return verdict(QueueStatus::searching, "connecting-to-device", true, Key::connectingToDevice,
                           "ipp.no_physical_evidence_connecting");
        return verdict(QueueStatus::offline, "offline", true, Key::offline, "ipp.no_physical_evidence_offline");
    }
    // Idle wins over connecting. With states ["idle"] and reasons ["connecting-to-device"], the
    // verdict is idle unless the matcher calls the reasons actionable.
    if (idle && !actionable) return verdict(QueueStatus::idle, std::nullopt, false, std::nullopt, "ipp.idle");
    if (connecting)
        return verdict(QueueStatus::searching, "connecting-to-device", true, Key::connectingToDevice, "ipp.connecting");
    if (actionable) return verdict(QueueStatus::offline, "offline", true, Key::offline, "ipp.connection_issue");
    // A paused reason is checked before the states, so it beats processing.
    if (containsAny(reasonText, {"paused", "printer-stopped", "stopped-partly"}))
        return verdict(QueueStatus::paused, "paused", true, Key::paused, "ipp.paused");
    // When both processing and stopped are present, processing wins.
    if (processing) return verdict(QueueStatus::printing, "busy", false, std::nullopt, "ipp.processing");
    if (stopped) return verdict(QueueStatus::paused, "paused", true, Key::stopped, "ipp.stopped");
    // Reached, for example, with empty states and no known reason. The rule ID ipp.default_idle
    // tells this apart from ipp.idle.
    return verdict(QueueStatus::idle, std::nullopt, false, std::nullopt, "ipp.default_idle");
}

} // namespace zephrin::QueueInspectionPolicy
