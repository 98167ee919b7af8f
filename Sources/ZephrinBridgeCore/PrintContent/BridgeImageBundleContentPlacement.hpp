// How a page's image sits on the paper. Placements travel as these texts and are compared exactly,
// letter case included.
#pragma once

#include <string_view>

namespace zephrin::BridgeImageBundleContentPlacement {

// The image is the whole page: the default placement.
inline constexpr std::string_view pageCanvas = "pageCanvas";
// The image sits inside the printable area: exempt from the aspect check, and CUPS is asked to fill the page.
inline constexpr std::string_view imagePayloadInsidePrintableRect = "imagePayloadInsidePrintableRect";

} // namespace zephrin::BridgeImageBundleContentPlacement
