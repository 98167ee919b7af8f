// Byte-wise rules for ASCII-only vocabularies (hexadecimal digits, keywords whose case is folded for
// ASCII letters only). Stateless; safe from any thread.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace zephrin {

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char asciiLowercased(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr char asciiUppercased(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The text with ASCII letters lower-cased and every other byte unchanged.
inline std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return asciiLowercased(c); });
    return result;
}

// The text with ASCII letters upper-cased and every other byte unchanged.
inline std::string asciiUppercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return asciiUppercased(c); });
    return result;
}

// Equality ignoring the case of ASCII letters only.
constexpr bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLowercased(x) == asciiLowercased(y); });
}

} // namespace zephrin
