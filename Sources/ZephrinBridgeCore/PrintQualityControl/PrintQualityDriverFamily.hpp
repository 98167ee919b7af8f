// A queue's driver family, decided from its option names; it selects the ticket strategy and the
// translation path. Its raw value names the family in the ticket-strategy profile. Safe to share.
#pragma once

#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

#include <optional>
#include <string_view>

namespace zephrin {

enum class PrintQualityDriverFamily { epsonEPIJ, genericCUPS, fallback };

inline constexpr RawValueTable<PrintQualityDriverFamily, 3> printQualityDriverFamilyRawValues{{{
    {PrintQualityDriverFamily::epsonEPIJ, "epson-epij"},
    {PrintQualityDriverFamily::genericCUPS, "generic-cups"},
    {PrintQualityDriverFamily::fallback, "fallback"},
}}};

inline std::string_view rawValue(PrintQualityDriverFamily family) { return printQualityDriverFamilyRawValues.rawValue(family); }

// The family whose raw value is exactly text; none for any other text.
inline std::optional<PrintQualityDriverFamily> printQualityDriverFamily(std::string_view text) {
    return printQualityDriverFamilyRawValues.fromRawValue(text);
}

} // namespace zephrin
