/*
 * Checks the handshake layer of the print-task interop contract: the route and header names, the
 * capability-name rule, ProtocolHello validation, negotiation between a client hello and a helper
 * hello, strict JSON reading of hellos and protocol failures, and comparison by value. The
 * table-driven tests build small hellos through the local hello helper, so only the field under
 * test can fault. Error expectations go through contractErrorOf, and a std::nullopt expectation
 * means the call must not throw a ContractError. Several cases set two faults at once to pin which
 * check runs first.
 */
#include "InteropTestSupport.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Interop/ProtocolFailure.hpp"
#include "ZephrinBridgeShared/Interop/ProtocolHello.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

namespace zephrin::AppHelperPrintSubmissionContract {
namespace {
using testing::contractErrorOf;
using testing::sampleIdentity;

// Fixes the component version at "1.0.0" and sets every limit to 100 with replay on, all of which
// validate cleanly. Callers then vary only the range and the two capability sets, or overwrite one
// field afterwards.
ProtocolHello hello(ProtocolRange range, TextSet supported, TextSet required) {
    return ProtocolHello{range, "1.0.0", std::move(supported), std::move(required), Limits{100, 100, 100, true}};
}

// Most contract paths must equal the shared API constants, so the two vocabularies cannot drift
// apart. The validate path and the upload-metadata header are compared with literal text instead.
TEST(InteropFrameTest, PathsAreTheAPIVocabularysOwn) {
    namespace API = BridgeAPIConstants::Path;
    EXPECT_EQ(Path::hello, API::printTaskProtocolHello);
    EXPECT_EQ(Path::validate, "/interop/print-task/v1/validate");
    EXPECT_EQ(Path::upload, API::printTaskProtocolUpload);
    EXPECT_EQ(Path::submit, API::printTaskProtocolSubmit);
    EXPECT_EQ(Path::status, API::printTaskProtocolStatus);
    EXPECT_EQ(Path::cancel, API::printTaskProtocolCancel);
    EXPECT_EQ(Header::uploadMetadata, "x-zephrin-upload-metadata");
}

// Per the cases, a name is 1 to 128 characters from ASCII letters, digits, '.', '_' and '-', and
// must not start with one of the three punctuation marks. Spaces, slashes, non-ASCII letters,
// control characters and a 129th character are all rejected.
TEST(InteropFrameTest, CapabilityNameRule) {
    for (const std::string& name : std::vector<std::string>{"a", "7", "print-task.submit", "A_b-c.9", std::string(128, 'x')})
        EXPECT_TRUE(isValidCapabilityName(name)) << name;
    for (const std::string& name : std::vector<std::string>{"", ".a", "_a", "-a", "a b", "a/b", "café", "a\n", std::string(129, 'x')})
        EXPECT_FALSE(isValidCapabilityName(name)) << name;
}

// Version text may be free-form, including non-ASCII text and spaces, from 1 to 128 characters.
// Every required capability must also be supported, and each limit must be at least 1.
TEST(InteropFrameTest, HelloValidationStopsAtTheFirstFault) {
    const ProtocolRange range{1, 0, 0};
    struct Case {
        const char* what;
        ProtocolHello hello;
        std::optional<ContractError> expected;
    };
    ProtocolHello longVersion = hello(range, {"a"}, {});
    longVersion.componentVersion = std::string(128, 'v');
    ProtocolHello tooLongVersion = longVersion;
    tooLongVersion.componentVersion += "v";
    ProtocolHello freeTextVersion = hello(range, {}, {});
    freeTextVersion.componentVersion = "助手 1.0 (build 7)";
    ProtocolHello emptyVersion = hello(range, {}, {});
    emptyVersion.componentVersion = "";
    // Both capability lists hold a valid name and required is a subset of supported, so the zero
    // unit limit is the only fault.
    ProtocolHello zeroLimit = hello(range, {"a"}, {"a"});
    zeroLimit.limits.maximumUnitBytes = 0;
    ProtocolHello negativeLimit = hello(range, {}, {});
    negativeLimit.limits.maximumRequestBytes = -1;
    // 1 is the smallest accepted limit, and turning idempotent replay off is not a fault.
    ProtocolHello oneByteLimits = hello(range, {}, {});
    oneByteLimits.limits = Limits{1, 1, 1, false};
    // A bad name plus a zero limit: the expected identifier error shows that names are checked
    // before limits.
    ProtocolHello badNameAndLimit = hello(range, {"-bad"}, {});
    badNameAndLimit.limits.maximumResponseBytes = 0;

    const Case cases[] = {
        {"128-character version", longVersion, std::nullopt},
        {"129-character version", tooLongVersion, ContractError::invalidIdentifier("hello")},
        {"free-text version", freeTextVersion, std::nullopt},
        {"empty version", emptyVersion, ContractError::invalidIdentifier("hello")},
        {"required but not supported", hello(range, {"a"}, {"b"}), ContractError::invalidIdentifier("hello")},
        {"bad supported name", hello(range, {"a b"}, {}), ContractError::invalidIdentifier("hello")},
        {"bad required name", hello(range, {".x"}, {".x"}), ContractError::invalidIdentifier("hello")},
        {"zero limit", zeroLimit, ContractError::invalidLimit()},
        {"negative limit", negativeLimit, ContractError::invalidLimit()},
        {"one-byte limits", oneByteLimits, std::nullopt},
        {"name fault before limit fault", badNameAndLimit, ContractError::invalidIdentifier("hello")},
    };
    // The lambda discards validate's result, so only what it throws is compared.
    for (const Case& c : cases) EXPECT_EQ(contractErrorOf([&] { c.hello.validate(); }), c.expected) << c.what;
}

// The client takes minors 0–2 and the helper takes 2–5, so 2 is the only common minor and the
// version is 1.2. Shared capabilities are the intersection of the supported sets; each side's
// required set is covered by the other's supported set.
TEST(InteropFrameTest, NegotiationPicksTheHighestCommonMinorAndTheSmallerLimits) {
    ProtocolHello client = hello({1, 0, 2}, {"shared", "client-only", "needed-by-helper"}, {"shared"});
    ProtocolHello helper = hello({1, 2, 5}, {"shared", "helper-only", "needed-by-helper"}, {"needed-by-helper"});
    client.limits = Limits{100, 200, 300, true};
    helper.limits = Limits{150, 150, 1000, false};

    // Each limit position takes the smaller value: 100 vs 150 gives 100, 200 vs 150 gives 150, 300
    // vs 1000 gives 300. Replay stays on only if both sides offer it, so true with false gives
    // false.
    const NegotiatedProtocol negotiated = negotiate(client, helper);
    EXPECT_EQ(negotiated.version, (ProtocolVersion{1, 2}));
    EXPECT_EQ(negotiated.sharedCapabilities, (TextSet{"needed-by-helper", "shared"}));
    EXPECT_EQ(negotiated.limits, (Limits{100, 150, 300, false}));

    // With nothing required, an empty intersection is a valid result, not a failure.
    EXPECT_TRUE(negotiate(hello({1, 0, 0}, {}, {}), hello({1, 0, 3}, {"x"}, {})).sharedCapabilities.empty());
}

// The order the cases pin down: the client hello is validated before the helper hello, and hello
// validity is checked before protocol ranges. Ranges are checked before required capabilities. A
// range whose minimum minor exceeds its maximum counts as an unsupported protocol, not as an
// invalid hello.
TEST(InteropFrameTest, NegotiationFailures) {
    struct Case {
        const char* what;
        ProtocolHello client;
        ProtocolHello helper;
        ContractError expected;
    };
    ProtocolHello badLimits = hello({1, 0, 0}, {}, {});
    badLimits.limits.maximumResponseBytes = 0;
    const Case cases[] = {
        {"disjoint minors", hello({1, 0, 1}, {}, {}), hello({1, 2, 3}, {}, {}), ContractError::unsupportedProtocol()},
        {"different majors", hello({1, 0, 9}, {}, {}), hello({2, 0, 9}, {}, {}), ContractError::unsupportedProtocol()},
        {"inverted client range", hello({1, 3, 1}, {}, {}), hello({1, 0, 9}, {}, {}), ContractError::unsupportedProtocol()},
        {"inverted helper range", hello({1, 0, 9}, {}, {}), hello({1, 3, 1}, {}, {}), ContractError::unsupportedProtocol()},
        {"client requires what helper lacks", hello({1, 0, 0}, {"cap"}, {"cap"}), hello({1, 0, 0}, {}, {}),
         ContractError::missingRequiredCapability("cap")},
        {"helper requires what client lacks", hello({1, 0, 0}, {}, {}), hello({1, 0, 0}, {"cap"}, {"cap"}),
         ContractError::missingRequiredCapability("cap")},
        {"client's fault before helper's", hello({1, 0, 0}, {"a"}, {"b"}), badLimits, ContractError::invalidIdentifier("hello")},
        {"invalid hello before protocol", badLimits, hello({2, 0, 0}, {}, {}), ContractError::invalidLimit()},
        {"protocol before capabilities", hello({1, 0, 0}, {"cap"}, {"cap"}), hello({2, 0, 0}, {}, {}),
         ContractError::unsupportedProtocol()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contractErrorOf([&] { negotiate(c.client, c.helper); }), c.expected) << c.what;
}

// 65535 is the largest accepted minor; 65536 and -1 fail to decode below.
TEST(InteropFrameTest, HelloRoundTripsAndReadsStrictly) {
    const ProtocolHello original = hello({1, 0, 65535}, {"b", "a"}, {"a"});
    EXPECT_EQ(ProtocolHello::decode(original.encode()), original);

    // A repeated capability and the unknown "extra" key must not stop this text from decoding. It
    // also serves as the valid base that each broken variant edits.
    const std::string duplicated = R"({"protocolRange":{"major":1,"minimumMinor":0,"maximumMinor":0},"componentVersion":"x",
        "supportedCapabilities":["a","a","b"],"requiredCapabilities":[],"extra":1,
        "limits":{"maximumRequestBytes":1,"maximumResponseBytes":1,"maximumUnitBytes":1,"supportsIdempotentSubmitReplay":false}})";
    // The repeated "a" collapses into a single set member.
    EXPECT_EQ(ProtocolHello::decode(duplicated).supportedCapabilities, (TextSet{"a", "b"}));

    // Each pair swaps one field for a bad value that decode must reject: a minor outside 0–65535,
    // a fractional major, a null or non-string capability list, 2^63 as a limit (one past the
    // largest signed 64-bit value), and a number in place of a boolean.
    for (const auto& [from, to] : std::initializer_list<std::pair<const char*, const char*>>{
             {R"("maximumMinor":0)", R"("maximumMinor":65536)"},
             {R"("maximumMinor":0)", R"("maximumMinor":-1)"},
             {R"("major":1)", R"("major":1.5)"},
             {R"("requiredCapabilities":[])", R"("requiredCapabilities":null)"},
             {R"("requiredCapabilities":[])", R"("requiredCapabilities":[1])"},
             {R"("maximumUnitBytes":1)", R"("maximumUnitBytes":9223372036854775808)"},
             {R"("supportsIdempotentSubmitReplay":false)", R"("supportsIdempotentSubmitReplay":0)"},
         }) {
        std::string broken = duplicated;
        // Each from text occurs exactly once in duplicated, so replacing its first match changes
        // just that field.
        broken.replace(broken.find(from), std::string_view(from).size(), to);
        EXPECT_THROW(ProtocolHello::decode(broken), JSONDecodingError) << to;
    }
}

// With no identity, the encoded text leaves the identity key out entirely. The expected text also
// shows that '/' in context values is written as "\/".
TEST(InteropFrameTest, ProtocolFailureLeavesOutAnAbsentIdentity) {
    const ProtocolFailure failure{1, std::nullopt, "code", "category", "retry", {{"route", "/interop/print-task/v1/submit"}}};
    const std::string text = failure.encode();
    EXPECT_EQ(text, R"({"schemaVersion":1,"stableCode":"code","category":"category","retryDisposition":"retry",)"
                    R"("safeContext":{"route":"\/interop\/print-task\/v1\/submit"}})");
    EXPECT_EQ(ProtocolFailure::decode(text), failure);
    // An explicit null identity also reads back as absent.
    EXPECT_EQ(ProtocolFailure::decode(R"({"schemaVersion":1,"identity":null,"stableCode":"c","category":"k",
        "retryDisposition":"r","safeContext":{}})").identity, std::nullopt);

    ProtocolFailure withIdentity = failure;
    withIdentity.identity = sampleIdentity();
    EXPECT_EQ(ProtocolFailure::decode(withIdentity.encode()), withIdentity);
    // safeContext values must be strings; a number there fails to decode.
    EXPECT_THROW(ProtocolFailure::decode(R"({"schemaVersion":1,"stableCode":"c","category":"k","retryDisposition":"r",
        "safeContext":{"n":1}})"), JSONDecodingError);
}

// Errors carrying arguments compare equal only when the argument matches too. Different error
// kinds never compare equal.
TEST(InteropFrameTest, ErrorsAndVersionsCompareByValue) {
    EXPECT_EQ(ContractError::invalidIdentifier("operation_id"), ContractError::invalidIdentifier("operation_id"));
    EXPECT_NE(ContractError::invalidIdentifier("operation_id"), ContractError::invalidIdentifier("submission_id"));
    EXPECT_EQ(ContractError::invalidLimit(), ContractError::invalidLimit());
    EXPECT_NE(ContractError::unsupportedSchema(2), ContractError::unsupportedSchema(3));
    EXPECT_NE(ContractError::invalidLimit(), ContractError::invalidPayload());

    // Versions order by major first and then by minor as a number, so minor 10 sorts after minor
    // 2.
    EXPECT_LT((ProtocolVersion{1, 9}), (ProtocolVersion{2, 0}));
    EXPECT_LT((ProtocolVersion{1, 2}), (ProtocolVersion{1, 10}));
    EXPECT_GE((ProtocolVersion{1, 2}), (ProtocolVersion{1, 2}));

    // Canonically equivalent texts are the same text, and hash alike.
    ProtocolHello composed = hello({1, 0, 0}, {}, {});
    composed.componentVersion = "caf\u00e9";
    ProtocolHello decomposed = composed;
    decomposed.componentVersion = "cafe\u0301";
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<ProtocolHello>{}(composed), std::hash<ProtocolHello>{}(decomposed));
    // Three values go in, but composed and decomposed are one entry, leaving 2.
    const std::unordered_set<ProtocolHello> hellos{composed, decomposed, hello({1, 0, 0}, {"a"}, {})};
    EXPECT_EQ(hellos.size(), 2u);

    // Canonical equivalence also applies inside capability sets: both spellings of the same name
    // collapse into one member. Equality, hashing and an encode/decode round trip all see a single
    // capability.
    ProtocolHello bothForms = composed;
    bothForms.supportedCapabilities = {"caf\u00e9", "cafe\u0301"};
    ProtocolHello oneForm = composed;
    oneForm.supportedCapabilities = {"cafe\u0301"};
    EXPECT_EQ(bothForms, oneForm);
    EXPECT_EQ(std::hash<ProtocolHello>{}(bothForms), std::hash<ProtocolHello>{}(oneForm));
    EXPECT_EQ(ProtocolHello::decode(bothForms.encode()).supportedCapabilities.size(), 1u);
}

} // namespace
} // namespace zephrin::AppHelperPrintSubmissionContract
