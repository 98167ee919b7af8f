#include "ZephrinDodIzozud/Application/PairingApplication/PairingClientDescriptor.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace zephrin {

std::optional<std::string> PairingClientDescriptor::normalized(const std::optional<std::string>& value, std::size_t maxLength) {
    if (!value) return std::nullopt;
    std::u32string scalars = decodeScalars(*value);
    if (std::all_of(scalars.begin(), scalars.end(), isWhitespaceOrNewline)) return std::nullopt;
    // Invisible characters go before the words are joined: a zero-width space between two blanks
    // would otherwise leave a double space. White space, control characters included, still
    // separates words. A value made only of invisible characters gives an empty text.
    std::erase_if(scalars, [](char32_t scalar) {
        const auto category = u_charType(static_cast<UChar32>(scalar));
        return (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR) && !isWhitespaceOrNewline(scalar);
    });
    return characterPrefix(encodeScalars(joinedWords(scalars, U' ')), maxLength);
}

} // namespace zephrin
