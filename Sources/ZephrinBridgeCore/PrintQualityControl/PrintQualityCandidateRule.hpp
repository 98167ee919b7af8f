// One driver option with its candidate values, most preferred first, resolved against a queue's
// capability into one ticket assignment. A plain value; safe to share across threads.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityResolvedTicket.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/UnifiedPrintCapability.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zephrin {

struct PrintQualityCandidateRule {
    std::string key;
    std::vector<std::string> candidateValues;
    bool requiresDeclaredSupport = false;  // only a value that the queue declares may be set

    // With declared support required: the first candidate the queue's option of this key declares
    // (declared spelling), none when the option or every candidate is missing. Otherwise the first
    // candidate as given, none when there is no candidate.
    std::optional<PrintQualityOptionAssignment> resolve(const UnifiedPrintCapability& in) const;

    friend bool operator==(const PrintQualityCandidateRule&, const PrintQualityCandidateRule&) = default;
};

} // namespace zephrin
