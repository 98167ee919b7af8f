// One job's print-quality request as the phone states it, in app words ("fourBySix", "glossy",
// "best"). A plain value; safe to share across threads.
#pragma once

#include <string>
#include <string_view>

namespace zephrin {

struct PrintQualityIntent {
    std::string paperSize;
    std::string paperType;
    std::string printQuality;
    bool usesBorderlessMedia = false;
    std::string fitMode;           // travels on to the capability document; never changes a ticket
    std::string paperOrientation;  // likewise

    friend bool operator==(const PrintQualityIntent&, const PrintQualityIntent&) = default;
};

// The fit mode and orientation that callers put into an intent when the phone sent none.
namespace PrintQualityDomainDefaults {
inline constexpr std::string_view fitMode = "fill";
inline constexpr std::string_view paperOrientation = "auto";
} // namespace PrintQualityDomainDefaults

} // namespace zephrin
