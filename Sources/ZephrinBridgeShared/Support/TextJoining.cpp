/*
 * Joins texts with a separator by appending them to one growing string.
 */
#include "ZephrinBridgeShared/Support/TextJoining.hpp"

namespace zephrin {

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        // The separator goes only before the second text onward: {"a","b","c"} with ", " gives "a,
        // b, c".
        if (index > 0) text += separator;
        text += texts[index];
    }
    return text;
}

} // namespace zephrin
