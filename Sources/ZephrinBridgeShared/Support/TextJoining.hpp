// Joining of texts with a separator. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// The texts in order with separator between each two; the empty text for no texts.
std::string joined(const std::vector<std::string>& texts, std::string_view separator);

} // namespace zephrin
