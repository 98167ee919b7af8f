// The page orientation vocabulary of an image bundle. A page's orientation is compared with these
// after conversion to lower case. Constants only; safe from any thread.
#pragma once

#include <string_view>

namespace zephrin::BridgeImageBundleOrientation {

inline constexpr std::string_view portrait = "portrait";
inline constexpr std::string_view landscape = "landscape";

} // namespace zephrin::BridgeImageBundleOrientation
