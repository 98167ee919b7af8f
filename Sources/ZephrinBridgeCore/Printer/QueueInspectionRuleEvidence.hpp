// The rule that decided a queue inspection verdict, and the evidence it saw. A plain value; safe to
// copy and share.
#pragma once

#include <map>
#include <string>

namespace zephrin {

struct QueueInspectionRuleEvidence {
    std::string ruleID;
    std::map<std::string, std::string> fields;

    friend bool operator==(const QueueInspectionRuleEvidence&, const QueueInspectionRuleEvidence&) = default;
};

} // namespace zephrin
