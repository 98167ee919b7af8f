/*
 * Resolves one candidate rule against a queue's capability into at most one ticket assignment.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityCandidateRule.hpp"

namespace zephrin {

std::optional<PrintQualityOptionAssignment> PrintQualityCandidateRule::resolve(const UnifiedPrintCapability& in) const {
    if (!requiresDeclaredSupport) {
        if (candidateValues.empty()) return std::nullopt;
        return PrintQualityOptionAssignment{key, candidateValues.front()};
    }
    const PrintQualityOptionDefinition* option = in.option(key);
    if (option == nullptr) return std::nullopt;
    // Candidate order outranks declared order: candidates {"Best","Normal"} against declared
    // {"normal","best"} yield "best", the declared spelling.
    const auto value = option->preferredValue(candidateValues);
    if (!value) return std::nullopt;
    return PrintQualityOptionAssignment{key, *value};
}

} // namespace zephrin
