// The ordered CUPS option ticket for one quality intent on one queue, with the strategy that made it,
// its borderless outcome and the evidence of each choice. Plain values; safe to share across threads.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

struct PrintQualityOptionAssignment {
    std::string key;
    std::string value;

    friend bool operator==(const PrintQualityOptionAssignment&, const PrintQualityOptionAssignment&) = default;
};

struct PrintQualityResolvedTicket {
    std::vector<PrintQualityOptionAssignment> options;  // send order; every key at most once
    std::string mappingSource;
    std::string strategyID;
    bool appliedBorderless = false;
    std::optional<std::string> fallbackReason;  // set when borderless was asked for and not applied
    std::map<std::string, std::string> evidence;

    // The options as a map from key to value.
    std::map<std::string, std::string> optionMap() const;

    friend bool operator==(const PrintQualityResolvedTicket&, const PrintQualityResolvedTicket&) = default;
};

} // namespace zephrin
