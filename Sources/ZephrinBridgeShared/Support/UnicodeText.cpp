/*
 * Applies Unicode rules to UTF-8 strings through ICU. nextScalar (U8_NEXT) is the shared decoder
 * for validation, trimming, scalar counts and the CJK test. Grapheme splitting and counting run
 * ICU's character break iterator over a UTF-8 UText, so break positions are byte offsets; when the
 * iterator cannot be created, they fall back to one character per scalar. Case mapping and
 * normalization go through a UTF-16 icu::UnicodeString and back. ASCII-only input takes the
 * ASCIIText helpers or returns early instead.
 */
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace zephrin {
namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Decodes the scalar at offset; an invalid sequence yields a negative scalar and advances one byte.
UChar32 nextScalar(std::string_view text, std::size_t& offset) {
    int32_t i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(i);
    return c;
}

} // namespace

std::optional<char32_t> decodeNextScalar(std::string_view text, std::size_t& offset) {
    const UChar32 c = nextScalar(text, offset);
    // A negative value from U8_NEXT marks an ill-formed sequence.
    if (c < 0) return std::nullopt;
    return static_cast<char32_t>(c);
}

bool isWhitespaceOrNewline(char32_t scalar) { return u_isUWhiteSpace(static_cast<UChar32>(scalar)) != 0; }

bool isLetterMarkOrNumber(char32_t scalar) {
    // U_GET_GC_MASK gives one bit for the scalar's general category, which is tested against the
    // L, M and N groups together.
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isControlOrLineSeparator(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_CC_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK)) != 0;
}

bool isValidUTF8(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();)
        if (nextScalar(text, offset) < 0) return false;
    return true;
}

std::string trimmingWhitespaceAndNewlines(std::string_view text, std::string_view extraCharacters) {
    const auto trimmed = [extraCharacters](UChar32 c) {
        // Invalid bytes are never trimmed, so a leading 0xFF byte stops the front trim there.
        if (c < 0) return false;
        // The c < 0x80 test keeps a non-ASCII scalar from matching once it is truncated to a char
        // (U+0120 would become a space).
        if (c < 0x80 && extraCharacters.find(static_cast<char>(c)) != std::string_view::npos) return true;
        return isWhitespaceOrNewline(static_cast<char32_t>(c));
    };
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!trimmed(nextScalar(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    // The backward scan is bounded by begin, so it never re-enters the trimmed front; "  ab \n"
    // gives begin 2, end 4 and "ab".
    while (end > begin) {
        int32_t i = static_cast<int32_t>(end);
        UChar32 c = 0;
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(begin), i, c);
        if (!trimmed(c)) break;
        end = static_cast<std::size_t>(i);
    }
    return std::string(text.substr(begin, end - begin));
}

std::string trimmedUTF8OrEmpty(std::string_view bytes) {
    // Invalid input gives an empty text rather than a partly trimmed one.
    return isValidUTF8(bytes) ? trimmingWhitespaceAndNewlines(bytes) : std::string();
}

// An empty text is blank, and so is "\t\n ".
bool isBlank(std::string_view text) { return trimmingWhitespaceAndNewlines(text).empty(); }

std::vector<std::string_view> userPerceivedCharacters(std::string_view text) {
    std::vector<std::string_view> characters;
    // Empty text returns before any ICU objects are opened.
    if (text.empty()) return characters;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        utext_close(utext);
        // Without ICU's break rules, fall back to one character per scalar.
        for (std::size_t offset = 0; offset < text.size();) {
            const std::size_t start = offset;
            nextScalar(text, offset);
            characters.push_back(text.substr(start, offset - start));
        }
        return characters;
    }
    iterator->setText(utext, status);
    // Break positions of a UTF-8 UText are byte offsets into the text.
    int32_t start = iterator->first();
    // Each pair of consecutive boundaries, starting at the first boundary from first(), bounds one
    // cluster.
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        characters.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    utext_close(utext);
    return characters;
}

std::string characterPrefix(std::string_view text, std::size_t count) {
    const std::vector<std::string_view> characters = userPerceivedCharacters(text);
    // When the text has exactly count characters or fewer, the whole text is returned.
    if (characters.size() <= count) return std::string(text);
    return std::string(text.substr(0, static_cast<std::size_t>(characters[count].data() - text.data())));
}

std::string characterPrefixWithinBytes(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t end = 0;
    for (const std::string_view character : userPerceivedCharacters(text)) {
        const std::size_t next = static_cast<std::size_t>(character.data() - text.data()) + character.size();
        if (next > maxBytes) break;
        end = next;
    }
    return std::string(text.substr(0, end));
}

std::u32string decodeScalars(std::string_view text) {
    std::u32string scalars;
    // The text size is an upper bound, since each scalar takes at least one byte.
    scalars.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // Ill-formed input yields U+FFFD instead of a negative value.
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        scalars.push_back(static_cast<char32_t>(c));
    }
    return scalars;
}

std::string encodeScalars(std::u32string_view scalars) {
    std::string text;
    text.reserve(scalars.size());
    for (const char32_t scalar : scalars) {
        uint8_t buffer[U8_MAX_LENGTH];
        int32_t length = 0;
        UBool failed = false;
        // U8_APPEND sets failed for surrogates and values above U+10FFFF, and those are skipped.
        U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(scalar), failed);
        if (failed) continue;
        text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    }
    return text;
}

std::u32string joinedWords(std::u32string_view scalars, char32_t separator) {
    std::u32string joined;
    bool inWord = false;
    for (const char32_t scalar : scalars) {
        if (isWhitespaceOrNewline(scalar)) {
            inWord = false;
            continue;
        }
        // The separator goes only between words, never at either end: U"  a  b\n" with '-' gives
        // U"a-b".
        if (!inWord && !joined.empty()) joined.push_back(separator);
        inWord = true;
        joined.push_back(scalar);
    }
    return joined;
}

std::size_t characterCount(std::string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        utext_close(utext);
        // Without a break iterator, scalars are counted instead.
        return scalarCount(text);
    }
    iterator->setText(utext, status);
    std::size_t count = 0;
    // The boundary at 0 is not visited by next(), so each boundary visited ends one cluster.
    for (int32_t p = iterator->next(); p != icu::BreakIterator::DONE; p = iterator->next()) ++count;
    utext_close(utext);
    return count;
}

std::size_t scalarCount(std::string_view text) {
    std::size_t count = 0;
    // nextScalar always moves at least one byte, so the loop ends.
    for (std::size_t offset = 0; offset < text.size(); ++count) nextScalar(text, offset);
    return count;
}

std::string lowercased(std::string_view text) {
    // The root locale keeps the mapping language-neutral, and full mapping can change the length:
    // uppercased("straße") gives "STRASSE".
    if (isASCII(text)) return asciiLowercased(text);
    return toUTF8(toUnicode(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
    if (isASCII(text)) return asciiUppercased(text);
    return toUTF8(toUnicode(text).toUpper(icu::Locale::getRoot()));
}

std::string canonicalComposition(std::string_view text) {
    // ASCII text is already in NFC.
    if (isASCII(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If ICU fails, the text is returned unchanged, here and below.
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString normalized = nfc->normalize(toUnicode(text), status);
    return U_FAILURE(status) ? std::string(text) : toUTF8(normalized);
}

bool canonicallyEquals(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two different ASCII texts cannot be canonically equivalent.
    if (isASCII(a) && isASCII(b)) return false;
    return canonicalComposition(a) == canonicalComposition(b);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (isASCII(a) && isASCII(b)) return equalsIgnoringASCIICase(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If ICU fails, the result is false, even for texts that might match.
    if (U_FAILURE(status)) return false;
    icu::UnicodeString left = nfc->normalize(toUnicode(a), status);
    icu::UnicodeString right = nfc->normalize(toUnicode(b), status);
    if (U_FAILURE(status)) return false;
    // Full folding after NFC makes "Straße" equal to "STRASSE", since ß folds to "ss".
    return left.foldCase(U_FOLD_CASE_DEFAULT) == right.foldCase(U_FOLD_CASE_DEFAULT);
}

bool containsCJKUnifiedIdeograph(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const UChar32 c = nextScalar(text, offset);
        // Invalid bytes decode to negative values, which never fall in this range.
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    }
    return false;
}

} // namespace zephrin
