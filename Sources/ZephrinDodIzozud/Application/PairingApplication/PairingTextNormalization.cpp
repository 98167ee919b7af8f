/*
 * Converts between UTF-8 text and Unicode scalars, joins scalars into words split at white space,
 * and cuts text to a number of user-perceived characters. It relies on ICU's UTF-8 macros and
 * character break iterator. Word joining works on scalars, and the cut works on encoded text.
 */
#include "ZephrinDodIzozud/Application/PairingApplication/PairingTextNormalization.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace zephrin::pairing_text {

std::u32string decodeScalars(std::string_view text) {
    std::u32string scalars;
    scalars.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // Malformed bytes become U+FFFD and i still advances, so the loop always ends. A lone 0xFF
        // between "a" and "b" gives a, U+FFFD, b.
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
        U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(scalar), failed);
        // Scalars that cannot be encoded, such as surrogates, are dropped rather than replaced.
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
        // Leading, trailing and repeated white space write no separator. A separator goes only
        // before a word that follows another, so "  a \n b " gives a, separator, b.
        if (!inWord && !joined.empty()) joined.push_back(separator);
        inWord = true;
        joined.push_back(scalar);
    }
    return joined;
}

std::string prefixCharacters(std::string_view text, std::size_t maxCharacters) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a UText or break iterator, the cut counts scalars instead, so a letter with a
    // combining accent counts as two.
    if (U_FAILURE(status) || !iterator) {
        utext_close(utext);
        // Without grapheme rules, count scalars instead.
        const std::u32string scalars = decodeScalars(text);
        return encodeScalars(std::u32string_view(scalars).substr(0, maxCharacters));
    }
    iterator->setText(utext, status);
    std::size_t end = 0;
    std::size_t count = 0;
    // Each break ends one grapheme, and end keeps its byte offset. With maxCharacters 2, "e" plus
    // a combining accent followed by "xy" keeps the accented e and x. With 0, nothing is kept.
    for (int32_t p = iterator->next(); p != icu::BreakIterator::DONE && count < maxCharacters; p = iterator->next()) {
        end = static_cast<std::size_t>(p);
        ++count;
    }
    utext_close(utext);
    return std::string(text.substr(0, end));
}

} // namespace zephrin::pairing_text
