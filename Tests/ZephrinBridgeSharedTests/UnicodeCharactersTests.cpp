/*
 * Checks the UTF-8 text helpers: splitting text into user-perceived characters (a letter with its
 * combining mark, a flag pair, CR LF), cutting it to a number of characters or to a byte limit
 * without splitting a character, and classifying single scalars.
 */
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

TEST(UnicodeCharactersTest, SplitsIntoUserPerceivedCharacters) {
    const std::string decomposed = "e\xCC\x81";              // e + combining acute
    const std::string flag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"; // two regional indicators
    const std::string text = "a" + decomposed + flag + "\r\n" + "打";
    using Views = std::vector<std::string_view>;
    // The two regional indicators and the CR LF pair each stay one character, so five views come
    // back.
    EXPECT_EQ(userPerceivedCharacters(text), (Views{"a", decomposed, flag, "\r\n", "打"}));
    EXPECT_TRUE(userPerceivedCharacters("").empty());
    // The first two characters span four bytes, because the combining accent belongs to the e.
    EXPECT_EQ(characterPrefix(text, 2), "a" + decomposed);
    EXPECT_EQ(characterPrefix(text, 0), "");
    // Five is the exact character count, so the whole text comes back, as it does for any larger
    // count.
    EXPECT_EQ(characterPrefix(text, 5), text);
    EXPECT_EQ(characterPrefix(text, 99), text);
}

TEST(UnicodeCharactersTest, CutsToWholeCharactersWithinAByteLimit) {
    const std::string decomposed = "e\xCC\x81";   // 3 bytes, one character
    const std::string text = "ab" + decomposed + "打";   // 2 + 3 + 3 bytes
    struct Case {
        std::size_t maxBytes;
        std::string expected;
    };
    // A limit that ends inside a character drops that character: 4 keeps only ab, since the
    // accented e would end at byte 5, and 7 stops at 5, since 打 ends at byte 8.
    const Case cases[] = {{0, ""}, {1, "a"}, {3, "ab"}, {4, "ab"}, {5, "ab" + decomposed}, {7, "ab" + decomposed}, {8, text}, {99, text}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        EXPECT_EQ(characterPrefixWithinBytes(text, c.maxBytes), c.expected);
    }
}

TEST(UnicodeCharactersTest, ClassifiesLettersMarksNumbersAndLineBreakingControls) {
    for (const char32_t scalar : {U'a', U'Z', U'7', U'\u6253', U'\u0301', U'\u0663', U'\u00B2'}) EXPECT_TRUE(isLetterMarkOrNumber(scalar)) << static_cast<std::uint32_t>(scalar);
    // Spaces, punctuation, the ideographic full stop and an emoji are not letters, marks or
    // numbers.
    for (const char32_t scalar : {U' ', U'-', U'/', U'\u3002', U'\U0001F600'}) EXPECT_FALSE(isLetterMarkOrNumber(scalar)) << static_cast<std::uint32_t>(scalar);
    for (const char32_t scalar : {U'\n', U'\r', U'\t', U'\x7f', U'\u0085', U'\u2028', U'\u2029'})
        EXPECT_TRUE(isControlOrLineSeparator(scalar)) << static_cast<std::uint32_t>(scalar);
    // Zero-width and no-break spaces are neither controls nor line separators.
    for (const char32_t scalar : {U' ', U'a', U'\u200B', U'\u00A0'}) EXPECT_FALSE(isControlOrLineSeparator(scalar)) << static_cast<std::uint32_t>(scalar);
}

} // namespace
} // namespace zephrin
