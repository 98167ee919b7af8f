/*
 * Text helpers for comparing printer device URIs over UTF-8, working by user-perceived character
 * rather than by byte. They cover percent-decoding that rejects bad escapes and invalid UTF-8, a
 * splitter that drops empty pieces and can stop early, a letters-and-numbers filter, a
 * common-suffix count and removal of ".local". Letter and number tests use ICU character
 * properties on each character's first scalar.
 */
#include "ZephrinBridgeCore/Printer/DeviceURIText.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace zephrin::device_uri_text {
namespace {

// The first scalar of a character; negative when it is empty or malformed.
UChar32 firstScalar(std::string_view character) {
    // An empty character has no scalar. -1 lies below every valid code point, so callers only need
    // to test c < 0.
    if (character.empty()) return -1;
    std::size_t offset = 0;
    const auto scalar = decodeNextScalar(character, offset);
    return scalar ? static_cast<UChar32>(*scalar) : -1;
}

} // namespace

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // Two bytes must follow the "%": "%4" at the end of the text gives none, while "%41" at
        // the end decodes.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexDigitValue(text[i + 1]), low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // The bytes are checked only once all escapes are decoded, since one character can span
    // several escapes: "%C3%A9" is valid UTF-8, but "%C3" alone is not.
    if (!isValidUTF8(decoded)) return std::nullopt;
    return decoded;
}

std::string percentDecodedOrSame(std::string_view text) {
    auto decoded = percentDecoded(text);
    return decoded ? std::move(*decoded) : std::string(text);
}

std::vector<std::string_view> split(std::string_view text, const std::function<bool(std::string_view)>& isSeparator,
                                    std::size_t maxSplits) {
    std::vector<std::string_view> pieces;
    if (text.empty()) return pieces;
    const auto pieceBetween = [&](std::size_t from, std::size_t to) { return text.substr(from, to - from); };
    std::size_t pieceStart = 0;
    // With maxSplits of zero the loop is skipped and the whole text becomes the only piece.
    if (maxSplits > 0) {
        for (const std::string_view character : userPerceivedCharacters(text)) {
            const auto characterStart = static_cast<std::size_t>(character.data() - text.data());
            if (characterStart < pieceStart) continue;
            if (!isSeparator(character)) continue;
            // Only a non-empty piece is kept and counted, so leading or adjacent separators add
            // nothing: "a,,b" gives "a" and "b".
            const bool appended = characterStart > pieceStart;
            if (appended) pieces.push_back(pieceBetween(pieceStart, characterStart));
            pieceStart = characterStart + character.size();
            // Stops once maxSplits pieces are kept: split("a,b,c,d", ',', 2) gives "a", "b" and
            // the rest "c,d".
            if (appended && pieces.size() == maxSplits) break;
        }
    }
    // A trailing separator leaves pieceStart at the end, so no empty last piece is added.
    if (pieceStart < text.size()) pieces.push_back(pieceBetween(pieceStart, text.size()));
    return pieces;
}

std::vector<std::string_view> split(std::string_view text, char separator, std::size_t maxSplits) {
    return split(text, [separator](std::string_view character) { return character.size() == 1 && character[0] == separator; },
                 maxSplits);
}

bool isWhitespaceCharacter(std::string_view character) {
    const UChar32 c = firstScalar(character);
    return c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c));
}

std::string alphanumericOnly(std::string_view text) {
    std::string kept;
    for (const std::string_view character : userPerceivedCharacters(text)) {
        const UChar32 c = firstScalar(character);
        if (c < 0) continue;
        // Only the first scalar is tested, so a letter followed by combining marks is kept whole,
        // marks included.
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
            kept.append(character);
    }
    return kept;
}

std::size_t commonSuffixLength(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> left = userPerceivedCharacters(a), right = userPerceivedCharacters(b);
    std::size_t length = 0;
    // Walks back from both ends one character at a time while the characters are canonically
    // equal. For example, "abcde" and "xde" give 2.
    while (length < left.size() && length < right.size() &&
           canonicallyEquals(left[left.size() - 1 - length], right[right.size() - 1 - length]))
        ++length;
    return length;
}

std::string removingLocalSuffixes(std::string_view text) {
    static constexpr std::string_view local = ".local";
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Matches anywhere, not only at the end: "printer.local.lan" becomes "printer.lan", and
        // ".LOCAL" is removed as well.
        if (text.size() - i >= local.size() && equalsIgnoringASCIICase(text.substr(i, local.size()), local)) {
            i += local.size();
            continue;
        }
        result.push_back(text[i++]);
    }
    return result;
}

} // namespace zephrin::device_uri_text
