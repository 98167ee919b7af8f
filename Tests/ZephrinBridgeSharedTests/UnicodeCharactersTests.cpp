#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

TEST(UnicodeCharactersTest, SplitsIntoUserPerceivedCharacters) {
    const std::string decomposed = "e\xCC\x81";              // e + combining acute
    const std::string flag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"; // two regional indicators
    const std::string text = "a" + decomposed + flag + "\r\n" + "打";
    using Views = std::vector<std::string_view>;
    EXPECT_EQ(userPerceivedCharacters(text), (Views{"a", decomposed, flag, "\r\n", "打"}));
    EXPECT_TRUE(userPerceivedCharacters("").empty());
    EXPECT_EQ(characterPrefix(text, 2), "a" + decomposed);
    EXPECT_EQ(characterPrefix(text, 0), "");
    EXPECT_EQ(characterPrefix(text, 5), text);
    EXPECT_EQ(characterPrefix(text, 99), text);
}

} // namespace
} // namespace zephrin
