/*
 * random fills the 16 bytes from the source and then forces the version and variant bits. parse
 * reads 32 hex digits in pairs, skipping the four fixed hyphen positions. format writes the bytes
 * as 8-4-4-4-12 digit groups using the digit table it is given.
 */
#include "ZephrinBridgeShared/Support/UUID.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"

namespace zephrin {
namespace {

constexpr bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

std::string format(const UUID& uuid, const char* digits) {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // A hyphen goes before bytes 4, 6, 8 and 10, which gives 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[uuid.bytes[i] >> 4]);
        text.push_back(digits[uuid.bytes[i] & 0x0f]);
    }
    return text;
}

} // namespace

UUID UUID::random(const RandomSource& source) {
    UUID uuid;
    source(uuid.bytes);
    // The high nibble of byte 6 becomes 4, the version number.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0f) | 0x40);
    // The top two bits of byte 8 become 10, so that byte always lies in 0x80 to 0xBF.
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);
    return uuid;
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    UUID uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        // In the text, the hyphens sit at positions 8, 13, 18 and 23.
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexDigitValue(text[i]);
        // Pairs start at 0-6, 9-11, 14-16, 19-21 and 24-34, never straddling a hyphen, so i + 1 is
        // always below 36.
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>((high << 4) | low);
        i += 2;
    }
    return uuid;
}

std::string UUID::uppercaseString() const { return format(*this, "0123456789ABCDEF"); }
std::string UUID::lowercaseString() const { return format(*this, "0123456789abcdef"); }

} // namespace zephrin
