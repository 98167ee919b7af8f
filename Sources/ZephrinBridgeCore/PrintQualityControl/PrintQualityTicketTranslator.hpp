// Translates a phone's quality intent into the ordered CUPS option ticket for one queue: page size
// (borderless when asked for and possible), resolution or quality options, media type, Epson photo
// options, the strategy's fixed options and print scaling, with the evidence of each choice. Never
// consults CUPS: values taken from the queue are the ones its PPD declares, in its spelling. Pure
// apart from the one-time profile loads; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuDictionary.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityIntent.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityResolvedTicket.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketStrategyCatalog.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/UnifiedPrintCapability.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zephrin::PrintQualityTicketTranslator {

// The ticket for the intent's paper size, paper type, quality and borderless wish on this capability,
// under the given profiles (by default the process's). Never fails.
PrintQualityResolvedTicket translate(const PrintQualityIntent& intent, const UnifiedPrintCapability& capability,
                                     const DriverFamilyMenuProfile& menu = DriverFamilyMenuDictionary::profile(),
                                     const PrintQualityTicketStrategyProfile& strategies = PrintQualityTicketStrategyCatalog::profile());

// The dots per inch of a declared resolution such as "300dpi" or "360x720dpi" (the smaller of two),
// after trimming and ignoring case; none for anything else ("300", "300 dpi", "0dpi").
std::optional<std::int64_t> parsedResolutionDPI(std::string_view value);

} // namespace zephrin::PrintQualityTicketTranslator
