// Per page size, the scaling factor a driver applies to borderless pages, as its PPD's PageSize and
// PageRegion lines give it. A plain value; safe to copy.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace zephrin {

struct PPDPageSizeMetadata {
    // Page-size choice -> factor.
    std::map<std::string, double> borderlessScalingFactors;

    static PPDPageSizeMetadata empty() { return {}; }

    // The factor of exactly this choice; none when the PPD gives none.
    std::optional<double> borderlessScalingFactor(const std::string& pageSize) const {
        const auto found = borderlessScalingFactors.find(pageSize);
        if (found == borderlessScalingFactors.end()) return std::nullopt;
        return found->second;
    }

    friend bool operator==(const PPDPageSizeMetadata&, const PPDPageSizeMetadata&) = default;
};

} // namespace zephrin
