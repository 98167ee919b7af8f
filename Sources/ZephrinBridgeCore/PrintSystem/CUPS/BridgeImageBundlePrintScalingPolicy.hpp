// Whether a ticket must ask CUPS to fill the page with the image, decided from the content placement,
// a borderless request or a request for physical page scaling, and the queue's "print-scaling" option.
// Only "fill" is ever chosen, in the queue's declared spelling. Pure functions; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityOptionDefinition.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zephrin::BridgeImageBundlePrintScalingPolicy {

// The declared "fill" when the image sits inside the printable area or borderless printing is asked
// for; none otherwise, or when the queue has no such option or does not declare "fill".
std::optional<std::string> selectedValue(std::string_view contentPlacement, bool usesBorderlessMedia,
                                         const PrintQualityOptionDefinition* option);

// The declared "fill" when the image sits inside the printable area; none otherwise or when undeclared.
std::optional<std::string> contentPlacementOverrideValue(std::string_view contentPlacement, const PrintQualityOptionDefinition* option);

// The declared "fill" when physical page scaling is requested or the image sits inside the printable
// area; none otherwise or when undeclared.
std::optional<std::string> physicalPageScalingOverrideValue(std::string_view contentPlacement, bool requiresPhysicalPageScaling,
                                                            const PrintQualityOptionDefinition* option);

} // namespace zephrin::BridgeImageBundlePrintScalingPolicy
