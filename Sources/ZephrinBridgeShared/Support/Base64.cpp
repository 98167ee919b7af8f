/*
 * Encodes three bytes at a time as four characters and decodes four characters back into up to
 * three bytes. Decoding uses a table built at compile time from the same alphabet.
 */
#include "ZephrinBridgeShared/Support/Base64.hpp"

#include <array>
#include <cstdint>

namespace zephrin {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    // Every byte outside the alphabet, '=' included, stays -1, so one sign check in base64Decode
    // rejects it.
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto decodeTable = makeDecodeTable();

} // namespace

std::string base64Encode(std::string_view bytes) {
    std::string text;
    // Four characters for each started group of three bytes: 5 bytes reserve (5+2)/3*4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                                (static_cast<std::uint8_t>(bytes[i + 1]) << 8) |
                                static_cast<std::uint8_t>(bytes[i + 2]);
        text.push_back(alphabet[(n >> 18) & 63]);
        text.push_back(alphabet[(n >> 12) & 63]);
        text.push_back(alphabet[(n >> 6) & 63]);
        text.push_back(alphabet[n & 63]);
    }
    // One leftover byte gives two characters and "=="; two leftover bytes give three characters
    // and "=".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
        if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        text.push_back(alphabet[(n >> 18) & 63]);
        text.push_back(alphabet[(n >> 12) & 63]);
        text.push_back(rest == 2 ? alphabet[(n >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // The length check above makes a non-empty text at least four long, so the second-last
    // character exists.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            std::int8_t value = decodeTable[static_cast<std::uint8_t>(c)];
            // Only the last group's final padding positions may be '='; any other '=' keeps -1 and
            // fails.
            if (c == '=' && last && j >= 4 - padding) value = 0;
            if (value < 0) return std::nullopt;
            n = (n << 6) | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<char>((n >> 16) & 0xff));
        // The last group yields 3 minus padding bytes: "QQ==" gives one byte.
        if (!last || padding < 2) bytes.push_back(static_cast<char>((n >> 8) & 0xff));
        if (!last || padding < 1) bytes.push_back(static_cast<char>(n & 0xff));
    }
    return bytes;
}

} // namespace zephrin
