// The order in which a file browser lists names: by the current locale, without regard to letter
// case or width, runs of digits compared by their numeric value ("printer9" before "printer10").
// The collator is built once and only read afterwards; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// True when a sorts before b; texts equal in this order are neither.
bool localizedStandardLess(std::string_view a, std::string_view b);

// The names sorted in this order; names equal in it keep their given order.
std::vector<std::string> sortedInLocalizedStandardOrder(std::vector<std::string> names);

} // namespace zephrin
