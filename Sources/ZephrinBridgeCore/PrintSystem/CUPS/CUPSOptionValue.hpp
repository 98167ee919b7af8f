// The print-scaling values that tickets may carry. Constants; safe from any thread.
#pragma once

#include <string_view>

namespace zephrin::CUPSOptionValue {

inline constexpr std::string_view fill = "fill";
inline constexpr std::string_view fit = "fit";
inline constexpr std::string_view none = "none";

} // namespace zephrin::CUPSOptionValue
