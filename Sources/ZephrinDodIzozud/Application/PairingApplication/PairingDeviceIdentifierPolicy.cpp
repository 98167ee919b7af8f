#include "ZephrinDodIzozud/Application/PairingApplication/PairingDeviceIdentifierPolicy.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin::PairingDeviceIdentifierPolicy {

std::optional<std::string> normalized(const std::optional<std::string>& value, std::size_t maxLength) {
    if (!value) return std::nullopt;
    const std::u32string words = joinedWords(decodeScalars(*value), U'-');
    if (words.empty()) return std::nullopt;

    // Every scalar outside the allowed set becomes "-", and runs of "-" collapse to one.
    std::string identifier;
    identifier.reserve(words.size());
    for (const char32_t scalar : words) {
        const bool allowed = scalar < 0x80 && allowedCharacters.find(static_cast<char>(scalar)) != std::string_view::npos;
        const char c = allowed ? static_cast<char>(scalar) : '-';
        if (c == '-' && !identifier.empty() && identifier.back() == '-') continue;
        identifier.push_back(c);
    }
    // Trimmed after the cut as well: an identifier that ended in "-" would be listed as it is stored
    // yet normalised to something else when a removal names it.
    const std::size_t begin = identifier.find_first_not_of(boundaryCharacters);
    if (begin == std::string::npos) return std::nullopt;
    identifier = identifier.substr(begin, maxLength);
    const std::size_t end = identifier.find_last_not_of(boundaryCharacters);
    if (end == std::string::npos) return std::nullopt;
    identifier.resize(end + 1);
    return identifier;
}

} // namespace zephrin::PairingDeviceIdentifierPolicy
