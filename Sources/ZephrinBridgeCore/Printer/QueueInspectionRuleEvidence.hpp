// The rule that decided a queue inspection verdict, and the evidence it saw. A plain value; safe to
// copy and share.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace zephrin {

struct QueueInspectionRuleEvidence {
    std::string ruleID;
    std::map<std::string, std::string> fields;

    // The evidence under the names of diagnostic event fields ("reason_summary" becomes
    // "queueRuleReasonSummary", and so on for "states", "has_physical_evidence", "issue",
    // "is_printing" and "is_idle"); other evidence is left out.
    std::map<std::string, std::string> diagnosticFields() const {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> names{{
            {"reason_summary", "queueRuleReasonSummary"},
            {"states", "queueRuleStates"},
            {"has_physical_evidence", "queueRuleHasPhysicalEvidence"},
            {"issue", "queueRuleIssue"},
            {"is_printing", "queueRuleIsPrinting"},
            {"is_idle", "queueRuleIsIdle"},
        }};
        std::map<std::string, std::string> result;
        for (const auto& [evidenceKey, fieldName] : names)
            if (const auto found = fields.find(std::string(evidenceKey)); found != fields.end())
                result.emplace(fieldName, found->second);
        return result;
    }

    friend bool operator==(const QueueInspectionRuleEvidence&, const QueueInspectionRuleEvidence&) = default;
};

} // namespace zephrin
