/*
 * Checks the shared support routines against fixed vectors: SHA-256 and 64-bit FNV-1a hashing,
 * strict base64, UUID text, injected random sources, ordered JSON writing, typed JSON field
 * reading, Unicode text handling and ISO 8601 times. Each test feeds known inputs and compares
 * exact outputs, and most also try malformed input that must be refused. Random sources are plain
 * callables that fill a byte span, so a test can script their bytes or make them throw.
 */
#include "ZephrinBridgeShared/Support/Base64.hpp"
#include "ZephrinBridgeShared/Support/Fnv1a.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/JSONWriter.hpp"
#include "ZephrinBridgeShared/Support/SecureRandom.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <vector>

namespace zephrin {
namespace {

TEST(Sha256Test, KnownDigestsAndStreamingAgree) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Hashing in pieces, including an empty update, must give the same digest as hashing at once.
    Sha256 streamed;
    streamed.update("a");
    streamed.update("");
    streamed.update("bc");
    EXPECT_EQ(streamed.finishHex(), sha256Hex("abc"));
}

TEST(Fnv1aTest, KnownHashesArePaddedLowerCaseHex) {
    // The empty input leaves the 64-bit FNV offset basis unchanged.
    EXPECT_EQ(fnv1a64Hex(""), "cbf29ce484222325");
    EXPECT_EQ(fnv1a64Hex("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(fnv1a64Hex("foobar"), "85944171f73967e8");
    // hex16 pads to 16 lower-case digits.
    EXPECT_EQ(hex16(0x1), "0000000000000001");
    // fnv1a64 can run at compile time.
    static_assert(fnv1a64("a") == 0xaf63dc4c8601ec8cULL);
}

TEST(Base64Test, RoundTripsEveryPaddingLength) {
    // Inputs whose lengths leave remainders 1, 2 and 0 modulo 3 give two '=', one and none; the
    // last needs an explicit length because of its embedded zero byte, and its text uses '/'.
    const std::map<std::string, std::string> vectors{
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64Encode(bytes), text);
        EXPECT_EQ(base64Decode(text), bytes) << text;
    }
}

TEST(Base64Test, RejectsAnythingButStrictPaddedText) {
    // Refused: missing or short padding, whitespace, URL-safe '-' and '_', too much padding, text
    // after padding, and '=' at the start or in the middle.
    for (const std::string text : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm9-", "Zm_v", "Z===", "Zg==Zg==", "=Zg=", "Zm=v"})
        EXPECT_FALSE(base64Decode(text).has_value()) << text;
}

TEST(UUIDTest, RandomIsVersionFourAndRoundTripsThroughBothCases) {
    const UUID uuid = UUID::random();
    // Version nibble 4 in the top of byte 6, variant bits 10 in the top of byte 8.
    EXPECT_EQ(uuid.bytes[6] >> 4, 4);
    EXPECT_EQ(uuid.bytes[8] & 0xc0, 0x80);
    const std::string upper = uuid.uppercaseString();
    EXPECT_EQ(upper.size(), 36u);
    EXPECT_EQ(upper, uppercased(uuid.lowercaseString()));
    // parse accepts both upper and lower case.
    EXPECT_EQ(UUID::parse(upper), uuid);
    EXPECT_EQ(UUID::parse(uuid.lowercaseString()), uuid);
    EXPECT_NE(UUID::random(), uuid);
}

TEST(UUIDTest, ParseRejectsMalformedText) {
    // Refused: empty, no hyphens, 35 digits, a non-hex G, braces, and an underscore in place of a
    // hyphen.
    for (const std::string text : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
                                   "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", "E621E1F8_C36C-495A-93FC-0C247A3E6E5F"})
        EXPECT_FALSE(UUID::parse(text).has_value()) << text;
}

TEST(SecureRandomTest, UniformRandomRejectsBiasedDrawsAndPassesFailuresOn) {
    // The first draw lies in the incomplete top block of the 32-bit range and must be redrawn.
    std::vector<std::uint32_t> draws{0xFFFFFFFF, 7};
    // Writes each scripted value into four bytes, most significant first; the test assumes
    // uniformRandom asks for four bytes per draw.
    RandomSource scripted = [&](std::span<std::uint8_t> bytes) {
        const std::uint32_t value = draws.front();
        draws.erase(draws.begin());
        for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    // 2^32 holds 4294 whole blocks of 1,000,000, ending at 4,294,000,000; 0xFFFFFFFF is
    // 4,294,967,295, past that point, so it is redrawn and 7 is returned.
    EXPECT_EQ(uniformRandom(scripted, 1'000'000), 7u);
    RandomSource failing = [](std::span<std::uint8_t>) { throw std::system_error(ENOSYS, std::generic_category()); };
    // A failing source's exception propagates out of both callers.
    EXPECT_THROW(uniformRandom(failing, 10), std::system_error);
    EXPECT_THROW(UUID::random(failing), std::system_error);
}

TEST(SecureRandomTest, IdentifierSourceHandsEachReservedByteOutOnce) {
    // Draws of 24 bytes cross the per-thread reserve's refills several times; a byte handed out
    // twice would make two draws share their bytes.
    const RandomSource source = identifierRandomSource();
    std::set<std::vector<std::uint8_t>> draws;
    // 200 draws of 24 bytes, 4800 bytes in all, must be pairwise different.
    for (int i = 0; i < 200; ++i) {
        std::vector<std::uint8_t> draw(24);
        source(draw);
        EXPECT_TRUE(draws.insert(draw).second) << "draw " << i;
    }
    std::vector<std::uint8_t> large(4096);
    source(large);
    // A large request must be filled too, not come back as all zeros.
    EXPECT_NE(std::count(large.begin(), large.end(), 0), 4096);
}

TEST(JSONWriterTest, WritesCompactOrderedJSONWithEscapedSlashes) {
    nlohmann::ordered_json value;
    value["z"] = "a/b";
    value["a"] = nlohmann::ordered_json::array({1, "</script>"});
    value["m"] = "中文";
    // Keys keep insertion order, slashes are written as \/, and non-ASCII text stays raw UTF-8.
    EXPECT_EQ(writeJSON(value), R"({"z":"a\/b","a":[1,"<\/script>"],"m":"中文"})");
}

TEST(JSONDecodingTest, EnforcesPresenceTypesAndWidths) {
    using namespace json_decoding;
    const JSON object = parse(R"({"s":"x","n":null,"i":-3,"u":18446744073709551615,"f":1.5,"b":true})");
    EXPECT_EQ(requireString(object, "s"), "x");
    // null counts as absent for a required string, but optionalString returns nullopt for it.
    EXPECT_THROW(requireString(object, "n"), JSONDecodingError);
    EXPECT_THROW(requireString(object, "missing"), JSONDecodingError);
    EXPECT_EQ(optionalString(object, "n"), std::nullopt);
    // Types are strict: a number is not a string, a negative value is not unsigned, 2^64 - 1 does
    // not fit int64, and floats and booleans are not integers.
    EXPECT_THROW(requireString(object, "i"), JSONDecodingError);
    EXPECT_EQ(requireInt64(object, "i"), -3);
    EXPECT_THROW(requireUInt64(object, "i"), JSONDecodingError);
    EXPECT_EQ(requireUInt64(object, "u"), 18446744073709551615ULL);
    EXPECT_THROW(requireInt64(object, "u"), JSONDecodingError);
    EXPECT_THROW(requireInt64(object, "f"), JSONDecodingError);
    EXPECT_THROW(requireInt64(object, "b"), JSONDecodingError);
    EXPECT_THROW(parse("{"), JSONDecodingError);
}

TEST(UnicodeTextTest, TrimsUnicodeWhiteSpaceAndLineBreaksOnly) {
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \t\r\n abc \n"), "abc");
    // Ideographic space, no-break space and line separator all count as white space.
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\u3000\u00a0纸张\u2028"), "纸张");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("a b"), "a b");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\u200b"), "\u200b");  // zero-width space is not white space
    EXPECT_TRUE(isBlank(" \n\t"));
    EXPECT_FALSE(isBlank(" x "));
}

TEST(UnicodeTextTest, CountsUserPerceivedCharacters) {
    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(characterCount("abc"), 3u);
    EXPECT_EQ(characterCount("e\u0301"), 1u);                                  // e + combining acute
    EXPECT_EQ(characterCount("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1u);  // family emoji
    EXPECT_EQ(characterCount("\U0001F1E8\U0001F1F3"), 1u);                    // flag
    EXPECT_EQ(characterCount("照片"), 2u);
    EXPECT_EQ(scalarCount("e\u0301"), 2u);
    // ASCII takes a path of its own: every byte a character, except that CR LF is one.
    EXPECT_EQ(characterCount("a\r\nb\n\r\r\n"), 6u);
    // A two-character prefix keeps the CR LF pair whole.
    EXPECT_EQ(characterPrefix("a\r\nb", 2), "a\r\n");
}

TEST(UnicodeTextTest, ComparesCaseInsensitivelyAndCanonically) {
    EXPECT_TRUE(equalsIgnoringCase("PrintQuality", "printquality"));
    EXPECT_FALSE(equalsIgnoringCase("PrintQuality", "print_quality"));
    // The case-insensitive comparison also matches a precomposed É with e plus a combining accent.
    EXPECT_TRUE(equalsIgnoringCase("ÉCLAT", "e\u0301clat"));
    EXPECT_TRUE(canonicallyEquals("caf\u00e9", "cafe\u0301"));
    // canonicallyEquals still tells cases apart.
    EXPECT_FALSE(canonicallyEquals("Cafe", "cafe"));
    EXPECT_EQ(lowercased("ÄBC"), "äbc");
    EXPECT_TRUE(containsCJKUnifiedIdeograph("Photo 照片"));
    // Katakana is not a CJK unified ideograph.
    EXPECT_FALSE(containsCJKUnifiedIdeograph("フォト"));
}

} // namespace
} // namespace zephrin

#include "ZephrinBridgeShared/Support/ISO8601.hpp"

namespace zephrin {
namespace {

// formatISO8601 drops the fraction; parseISO8601 accepts a shorter fraction and a numeric offset
// and converts to UTC.
TEST(ISO8601Test, FormatsAndParsesUTCTimes) {
    using namespace std::chrono;
    const system_clock::time_point time = sys_days{2026y / December / 13} + 9h + 5min + 7s + 250ms;
    EXPECT_EQ(formatISO8601(time), "2026-12-13T09:05:07Z");
    EXPECT_EQ(formatISO8601WithMilliseconds(time), "2026-12-13T09:05:07.250Z");
    EXPECT_EQ(parseISO8601("2026-12-13T09:05:07.250Z"), time);
    EXPECT_EQ(parseISO8601("2026-12-13T10:05:07.25+01:00"), time);
    EXPECT_EQ(parseISO8601("2026-12-13T09:05:07Z"), time_point_cast<system_clock::duration>(time - 250ms));
    // Refused: no time, no zone, a date that does not exist, hour 24, an empty fraction, trailing
    // text, and slashes in the date.
    for (const char* bad : {"", "2026-12-13", "2026-12-13T09:05:07", "2026-02-30T00:00:00Z", "2026-12-13T24:00:00Z",
                            "2026-12-13T09:05:07.Z", "2026-12-13T09:05:07Zx", "2026/12/13T09:05:07Z"})
        EXPECT_FALSE(parseISO8601(bad).has_value()) << bad;
}

TEST(ISO8601Test, RefusesDatesTheClockCannotHold) {
    // The clock counts nanoseconds in 64 bits, from 1677-09-21 to 2262-04-11; beyond, a date would
    // wrap around to another century.
    using namespace std::chrono;
    // The -02:00 case is 2262-04-12T00:00Z in UTC, past the limit; the limit itself falls partway
    // through 2262-04-11, so even that day's last instant is out.
    for (const char* outside : {"9999-12-31T23:59:59Z", "2262-04-12T00:00:00Z", "1677-09-20T00:00:00Z", "0001-01-01T00:00:00Z",
                                "2262-04-11T23:59:59.999999999Z", "2262-04-11T22:00:00-02:00"})
        EXPECT_FALSE(parseISO8601(outside).has_value()) << outside;
    EXPECT_EQ(parseISO8601("2262-04-10T00:00:00Z"), system_clock::time_point(sys_days{2262y / April / 10}));
    EXPECT_EQ(parseISO8601("1677-09-22T00:00:00Z"), system_clock::time_point(sys_days{1677y / September / 22}));
}

} // namespace
} // namespace zephrin

namespace zephrin {
namespace {

// The second argument names extra ASCII characters trimmed from both ends together with white
// space, in any mix; such characters inside the text stay.
TEST(UnicodeTextTest, TrimsExtraASCIICharactersAndChecksUTF8) {
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" ./EPSON XP./ \n", "./"), "EPSON XP");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("._ipp._tcp.", "."), "_ipp._tcp");
    // Trimming every character yields an empty string.
    EXPECT_EQ(trimmingWhitespaceAndNewlines("./", "./"), "");
    EXPECT_TRUE(isValidUTF8("照片 ok"));
    EXPECT_FALSE(isValidUTF8("\xff"));
    EXPECT_FALSE(isValidUTF8("abc\xe7\x85"));  // cut in the middle of a scalar
}

} // namespace
} // namespace zephrin
