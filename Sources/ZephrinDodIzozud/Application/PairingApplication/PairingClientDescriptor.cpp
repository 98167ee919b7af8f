#include "ZephrinDodIzozud/Application/PairingApplication/PairingClientDescriptor.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace zephrin {

std::optional<std::string> PairingClientDescriptor::normalized(const std::optional<std::string>& value, std::size_t maxLength) {
    if (!value) return std::nullopt;
    std::u32string words = joinedWords(decodeScalars(*value), U' ');
    if (words.empty()) return std::nullopt;
    std::erase_if(words, [](char32_t scalar) {
        const auto category = u_charType(static_cast<UChar32>(scalar));
        return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
    });
    return characterPrefix(encodeScalars(words), maxLength);
}

} // namespace zephrin
