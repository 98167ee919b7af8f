/*
 * Checks the pure pairing-model rules by running tables of inputs through them. It covers how
 * phone-supplied device identifiers and display names or addresses are cleaned and cut to a
 * length, how a presented pairing token is compared with the expected one and judged well formed,
 * and how paired-device records are written to JSON text and read back. Each table row pairs an
 * input with its exact expected result, and the input is streamed into the failure message so a
 * failing row can be found. The record tests decode both text the encoder produced and
 * hand-written JSON, including many forms the decoder must refuse.
 */
#include "ZephrinDodIzozud/Application/PairingApplication/BridgePairingTokenSecurity.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRecord.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingClientDescriptor.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingDeviceIdentifierPolicy.hpp"

#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace zephrin {
namespace {

using Optional = std::optional<std::string>;

// Identifiers are trimmed, and each run of spaces, punctuation, non-ASCII separators or invalid
// bytes becomes one hyphen. Dots between digits stay, separators at either end are stripped, and
// an input that leaves nothing gives no identifier, as with "..." or a name of only non-ASCII
// letters.
TEST(PairingDeviceIdentifierPolicyTest, NormalisesPhoneSuppliedIdentifiers) {
    struct Case {
        Optional input;
        std::size_t maxLength;
        Optional expected;
    };
    // Worked cut: "ab.-_cd" at limit 5 keeps "ab.-_", and its trailing dot, hyphen and underscore
    // are then stripped to leave "ab".
    const Case cases[] = {
        {std::nullopt, 96, std::nullopt},
        {"  My Phone #1 ", 96, "My-Phone-1"},
        {"__abc__", 96, "abc"},
        {"...", 96, std::nullopt},
        {"手机", 96, std::nullopt},
        {" \n\t ", 96, std::nullopt},
        // Trimmed again after the cut, so the identifier listed is the one a removal normalises to.
        {"ab-cd", 3, "ab"},
        {"ab.-_cd", 5, "ab"},
        {"a--b  --  c", 96, "a-b-c"},
        {"192.168.1.20", 80, "192.168.1.20"},
        {"iPhone\u00a0de\u3000Ana", 96, "iPhone-de-Ana"},
        {std::string("ab\xff\xfe" "cd"), 96, "ab-cd"},
        {std::string(200, 'x'), 128, std::string(128, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PairingDeviceIdentifierPolicy::normalized(c.input, c.maxLength), c.expected) << c.input.value_or("<none>");
}

// Runs of white space, including line feeds and the next-line character, become single spaces and
// the ends are trimmed, so white space alone gives no value. Invalid UTF-8 bytes become the
// replacement character, and the length limit counts user-perceived characters rather than bytes
// or code points.
TEST(PairingClientDescriptorTest, NormalisesNamesAndAddresses) {
    struct Case {
        Optional input;
        std::size_t maxLength;
        Optional expected;
    };
    const Case cases[] = {
        {std::nullopt, 96, std::nullopt},
        {"   ", 96, std::nullopt},
        {"  Kitchen\n  iPad ", 96, "Kitchen iPad"},
        // Control and format characters go; a value made only of them stays an empty text.
        {"Ana\u200b's\x01 phone", 96, "Ana's phone"},
        {"\x01\x02", 96, ""},
        // Removed before the words are joined, so no double space is left where they stood.
        {"My iPhone \u200b 15", 96, "My iPhone 15"},
        {"\u200b Ana \u2060", 96, "Ana"},
        {"Ana\u0085Ben", 96, "Ana Ben"},
        // The cut counts user-perceived characters: a flag and an accented letter are one each.
        {"\U0001F1E8\U0001F1F3e\u0301xyz", 2, "\U0001F1E8\U0001F1F3e\u0301"},
        {"阿娜的手机", 3, "阿娜的"},
        {std::string("Bad\xff") + "Name", 96, "Bad\uFFFDName"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PairingClientDescriptor::normalized(c.input, c.maxLength), c.expected) << c.input.value_or("<none>");
}

// Only an exact match with the trimmed presented text counts. A length one short or one long, a
// trailing NUL byte, or a different first or last character each fail, and an absent or blank
// token never matches.
TEST(BridgePairingTokenSecurityTest, ComparesOnlyEqualTextsAndTrimsThePresentedOne) {
    const std::string expected(64, 'a');
    struct Case {
        Optional presented;
        bool equal;
    };
    const Case cases[] = {
        {expected, true},
        {" \t" + expected + "\n", true},
        {std::nullopt, false},
        {"   ", false},
        {std::string(63, 'a'), false},
        {std::string(65, 'a'), false},
        {expected + std::string(1, '\0'), false},
        {std::string(63, 'a') + "b", false},
        {"b" + std::string(63, 'a'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BridgePairingTokenSecurity::constantTimeEquals(c.presented, expected), c.equal) << c.presented.value_or("<none>");
    // White space around the expected value is not trimmed.
    EXPECT_FALSE(BridgePairingTokenSecurity::constantTimeEquals(expected, " " + expected));
    // Two empty texts compare unequal, so an empty expected token matches nothing, not even an
    // empty presented one.
    EXPECT_FALSE(BridgePairingTokenSecurity::constantTimeEquals(std::string(), std::string()));
}

// The accepted form is 32 to 128 characters of ASCII letters, digits, underscore and hyphen. A dot
// or a space makes it fail even when the length is within range.
TEST(BridgePairingTokenSecurityTest, AcceptsOnlyTheDeviceTokenForm) {
    EXPECT_TRUE(BridgePairingTokenSecurity::isWellFormedToken(std::string(32, 'a')));
    EXPECT_TRUE(BridgePairingTokenSecurity::isWellFormedToken(std::string(128, 'Z')));
    EXPECT_TRUE(BridgePairingTokenSecurity::isWellFormedToken("abcdefghijklmnopqrstuvwxyz_-0123456789"));
    EXPECT_FALSE(BridgePairingTokenSecurity::isWellFormedToken(std::string(31, 'a')));
    EXPECT_FALSE(BridgePairingTokenSecurity::isWellFormedToken(std::string(129, 'a')));
    EXPECT_FALSE(BridgePairingTokenSecurity::isWellFormedToken(std::string(40, 'a') + "."));
    EXPECT_FALSE(BridgePairingTokenSecurity::isWellFormedToken(std::string(40, 'a') + " "));
}

// A 64-character lowercase hex string, the only digest form the decoder accepts for tokenSHA256.
const std::string digestA(64, 'a');

// The two records cover every optional field both present and absent, and times that are
// fractional, before the reference point and far after it.
TEST(PairedDeviceRecordTest, RoundTripsRecordsWithAndWithoutOptionalFields) {
    using std::chrono::system_clock;
    const system_clock::time_point referenceDate(std::chrono::seconds(978307200));
    const std::vector<PairedDeviceRecord> records{
        {"phone-1", "Ana's iPhone", "192.168.1.20", digestA, referenceDate + std::chrono::milliseconds(1500),
         referenceDate + std::chrono::hours(24 * 9000), std::nullopt},
        {"phone-2", "Kitchen iPad", std::nullopt, std::string(64, 'b'), referenceDate - std::chrono::seconds(10),
         referenceDate, referenceDate + std::chrono::seconds(5)},
    };
    const std::string text = encodePairedDeviceRecords(records);
    // Searching only from "phone-2" onward shows that an absent clientAddress is left out of that
    // record's text rather than written as null.
    EXPECT_EQ(text.find("clientAddress", text.find("phone-2")), std::string::npos);
    // Times are written as seconds past referenceDate, so a time 1500 ms after it appears as 1.5.
    EXPECT_NE(text.find("\"pairedAt\":1.5"), std::string::npos) << text;
    // Equality after decoding shows that millisecond parts, negative offsets and the absent fields
    // all survive the round trip.
    EXPECT_EQ(decodePairedDeviceRecords(text), records);
}

// Explicit JSON nulls decode as absent values, while each malformed text below must throw
// JSONDecodingError rather than yield partial records.
TEST(PairedDeviceRecordTest, ReadsNullOptionalsAndRefusesAnyMalformedRecord) {
    const auto decoded = decodePairedDeviceRecords(
        R"([{"deviceID":"p","deviceName":"n","clientAddress":null,"tokenSHA256":")" + digestA +
        R"(","pairedAt":0,"lastSeenAt":1,"revokedAt":null}])");
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].clientAddress, std::nullopt);
    EXPECT_EQ(decoded[0].revokedAt, std::nullopt);

    // Holds every required field except the token digest, so each row below adds one faulty digest
    // or key to it.
    const std::string good = R"("deviceID":"p","deviceName":"n","pairedAt":0,"lastSeenAt":1)";
    // These are refused: a top-level object instead of an array, a missing digest, uppercase or
    // 63-digit hex, the digest under the key "token", a time given as a string, times too large
    // for a double or for the clock, a non-object element, and cut-off JSON.
    const std::string malformed[] = {
        R"({"records":[]})",
        "[{" + good + "}]",  // no token digest
        "[{" + good + R"(,"tokenSHA256":")" + std::string(64, 'A') + "\"}]",
        "[{" + good + R"(,"tokenSHA256":")" + std::string(63, 'a') + "\"}]",
        "[{" + good + R"(,"token":")" + std::string(64, 'a') + "\"}]",
        R"([{"deviceID":"p","deviceName":"n","tokenSHA256":")" + digestA + R"(","pairedAt":"0","lastSeenAt":1}])",
        R"([{"deviceID":"p","deviceName":"n","tokenSHA256":")" + digestA + R"(","pairedAt":1e300,"lastSeenAt":1}])",
        R"([{"deviceID":"p","deviceName":"n","tokenSHA256":")" + digestA + R"(","pairedAt":1e400,"lastSeenAt":1}])",
        // Beyond what the clock can hold about 262 years after 2001, though far below 1e300.
        R"([{"deviceID":"p","deviceName":"n","tokenSHA256":")" + digestA + R"(","pairedAt":0,"lastSeenAt":9e9}])",
        R"([{"deviceID":"p","deviceName":"n","tokenSHA256":")" + digestA + R"(","pairedAt":0,"lastSeenAt":1,"revokedAt":9.9e9}])",
        "[1]",
        "[",
    };
    for (const std::string& text : malformed) EXPECT_THROW(decodePairedDeviceRecords(text), JSONDecodingError) << text;
}

} // namespace
} // namespace zephrin
