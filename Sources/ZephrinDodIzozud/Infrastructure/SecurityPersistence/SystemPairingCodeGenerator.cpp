/*
 * Draws a number below 10^digits and left-pads it with zeros to exactly digits characters.
 */
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingCodeGenerator.hpp"

#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingSecurity.hpp"

#include <algorithm>

namespace zephrin {

std::string SystemPairingCodeGenerator::generateCode(int length) const {
    // Nine digits keep bound at 10^9, within uint32_t. For example, length 6 gives 1000000, and a
    // draw of 42 becomes "000042".
    const int digits = std::clamp(length, 1, 9);
    std::uint32_t bound = 1;
    for (int i = 0; i < digits; ++i) bound *= 10;
    const std::string number = std::to_string(SystemPairingSecurity::randomNumber(source_, bound));
    return std::string(static_cast<std::size_t>(digits) - number.size(), '0') + number;
}

} // namespace zephrin
