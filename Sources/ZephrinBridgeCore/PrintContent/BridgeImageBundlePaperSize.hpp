// The paper size keys of an image bundle and the portrait aspect (width / height) of each paper.
// Keys are matched exactly, letter case included. The table is built once and read-only afterwards;
// safe from any thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zephrin::BridgeImageBundlePaperSize {

inline constexpr std::string_view oneInch = "oneInch";
inline constexpr std::string_view twoInch = "twoInch";
inline constexpr std::string_view threeInch = "threeInch";
inline constexpr std::string_view fourInch = "fourInch";
inline constexpr std::string_view fiveInch = "fiveInch";
inline constexpr std::string_view fourBySix = "fourBySix";
inline constexpr std::string_view fiveBySeven = "fiveBySeven";
inline constexpr std::string_view a4 = "a4";

// Paper key to the paper's width divided by its height in portrait orientation (millimetres).
const std::map<std::string, double, std::less<>>& portraitAspectByPaperSize();

} // namespace zephrin::BridgeImageBundlePaperSize
