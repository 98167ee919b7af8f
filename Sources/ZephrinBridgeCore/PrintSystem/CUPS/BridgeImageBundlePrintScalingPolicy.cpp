/*
 * Decides when to ask the queue for its "fill" print-scaling value. Each public function combines
 * different conditions and passes the result to fillWhen. Every function returns none when its
 * condition is false, when the option is absent, or when the option's supportedValue gives none
 * for fill.
 */
#include "ZephrinBridgeCore/PrintSystem/CUPS/BridgeImageBundlePrintScalingPolicy.hpp"

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContentPlacement.hpp"
#include "ZephrinBridgeCore/PrintSystem/CUPS/CUPSOptionValue.hpp"

namespace zephrin::BridgeImageBundlePrintScalingPolicy {
namespace {

bool isInsidePrintableRect(std::string_view contentPlacement) {
    return contentPlacement == BridgeImageBundleContentPlacement::imagePayloadInsidePrintableRect;
}

// The single gate shared by the three public functions; a null option means the queue has no
// print-scaling option.
std::optional<std::string> fillWhen(bool condition, const PrintQualityOptionDefinition* option) {
    if (!condition || option == nullptr) return std::nullopt;
    // The result is whatever the option's supportedValue returns for the fill value.
    return option->supportedValue(std::string(CUPSOptionValue::fill));
}

} // namespace

std::optional<std::string> selectedValue(std::string_view contentPlacement, bool usesBorderlessMedia,
                                         const PrintQualityOptionDefinition* option) {
    // Fill is asked for when the content sits inside the printable rect or when borderless media
    // is requested.
    return fillWhen(isInsidePrintableRect(contentPlacement) || usesBorderlessMedia, option);
}

std::optional<std::string> contentPlacementOverrideValue(std::string_view contentPlacement, const PrintQualityOptionDefinition* option) {
    // Only the content placement counts here; borderless media plays no part.
    return fillWhen(isInsidePrintableRect(contentPlacement), option);
}

std::optional<std::string> physicalPageScalingOverrideValue(std::string_view contentPlacement, bool requiresPhysicalPageScaling,
                                                            const PrintQualityOptionDefinition* option) {
    // Fill is asked for when physical page scaling is required or the content sits inside the
    // printable rect.
    return fillWhen(requiresPhysicalPageScaling || isInsidePrintableRect(contentPlacement), option);
}

} // namespace zephrin::BridgeImageBundlePrintScalingPolicy
