/*
 * Makes and measures text for CUPS: one UTF-8 validator drives both the UTF-16 length count used
 * by the safety limits and the repair of non-UTF-8 bytes as Latin-1, with a control-character test
 * beside them. ZROptionKeyPrecedes gives option keys a natural, case-insensitive and still total
 * order.
 */
#include "ZephrinCUPSKit/ZRCUPSText.hpp"

#include <cctype>

namespace zephrin {
namespace {

// The length of the valid UTF-8 sequence that starts at text[i], or 0 when none starts there.
std::size_t validSequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    char32_t value = 0;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, and leads above 0xF4 would exceed
    // U+10FFFF, so both fall to return 0.
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; value = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; value = lead & 0x0F; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; value = lead & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is invalid, so its lead byte is treated alone.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not valid UTF-8.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF))) return 0;
    if (value >= 0xD800 && value <= 0xDFFF) return 0;
    return length;
}

} // namespace

std::size_t ZRUTF16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = validSequenceLength(text, i);
        // "é" (two bytes) counts 1, a four-byte character counts 2 as a surrogate pair, and a
        // stray 0xFF counts 1.
        if (length == 0) { ++units; ++i; continue; }
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

bool ZRContainsControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto unit = static_cast<unsigned char>(c);
        // Tab, newline and carriage return are included, so multi-line text is refused.
        if (unit < 32 || unit == 127) return true;
    }
    return false;
}

bool ZRIsSafeText(std::string_view text, std::size_t maxLength) {
    const std::size_t length = ZRUTF16Length(text);
    return length >= 1 && length <= maxLength && !ZRContainsControlCharacter(text);
}

std::string ZRUTF8Text(const char* text) { return text == nullptr ? std::string() : ZRUTF8Text(std::string_view(text)); }

std::string ZRUTF8Text(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = validSequenceLength(text, i);
        if (length > 0) {
            result.append(text.substr(i, length));
            i += length;
            continue;
        }
        // Each invalid byte becomes a two-byte sequence: 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 =
        // 0xA9.
        const auto latin1 = static_cast<unsigned char>(text[i++]);
        result.push_back(static_cast<char>(0xC0 | (latin1 >> 6)));
        result.push_back(static_cast<char>(0x80 | (latin1 & 0x3F)));
    }
    return result;
}

bool ZROptionKeyPrecedes(std::string_view a, std::string_view b) {
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // "Ink2" precedes "Ink10": the runs "2" and "10" differ in length, 1 < 2.
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // Compare digit runs by value: strip leading zeros, then the longer run is larger.
            std::size_t startA = i, startB = j;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            const std::string_view runA = a.substr(startA, endA - startA), runB = b.substr(startB, endB - startB);
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            if (runA != runB) return runA < runB;
            i = endA;
            j = endB;
            continue;
        }
        const int foldedA = std::tolower(static_cast<unsigned char>(a[i]));
        const int foldedB = std::tolower(static_cast<unsigned char>(b[j]));
        if (foldedA != foldedB) return foldedA < foldedB;
        ++i;
        ++j;
    }
    // When one key runs out first, as "Page" against "PageSize", the shorter remainder comes
    // first.
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    // Keys equal so far, such as "Media" and "media" or "007" and "7", are ordered by bytes so the
    // order is total.
    return a < b;
}

} // namespace zephrin
