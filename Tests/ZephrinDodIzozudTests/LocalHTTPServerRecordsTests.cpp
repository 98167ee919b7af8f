/*
 * Unit tests for the request and response records and for the request context built from their
 * correlation headers. `HTTPRequest` looks up and replaces header names in any case, while
 * `HTTPResponse` keeps names exactly as given and encodes JSON bodies with a fixed 500 fallback.
 * `BridgeAPIRequestContext::safeIdentifier` decides which client-sent IDs are accepted.
 * `normalize` keeps an accepted request ID, trimmed, in the request and writes a generated one
 * where the client's is refused. The context also round-trips through JSON.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/BridgeAPIRequestContext.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zephrin {
namespace {

// Lookup ignores case, and a missing header gives `std::nullopt`.
TEST(HTTPRequestTest, HeaderLookupAndReplacementIgnoreCase) {
    HTTPRequest request;
    request.headers = {{"x-zephrin-request-id", "abc"}};
    EXPECT_EQ(request.headerValue("X-Zephrin-Request-ID"), "abc");
    EXPECT_EQ(request.headerValue("x-zephrin-submission-id"), std::nullopt);

    // `settingHeader` returns a changed copy: the existing key matched in any case is replaced
    // under its lower-case name.
    const HTTPRequest changed = request.settingHeader("X-ZEPHRIN-REQUEST-ID", "def");
    EXPECT_EQ(changed.headers, (std::map<std::string, std::string>{{"x-zephrin-request-id", "def"}}));
    EXPECT_EQ(request.headerValue("x-zephrin-request-id"), "abc") << "the original stays unchanged";
}

TEST(HTTPResponseTest, SettingHeaderKeepsNamesExactlyAsGiven) {
    // Unlike the request, the response compares names exactly: "x-a" is replaced, while "X-A"
    // becomes a second entry.
    const HTTPResponse response = HTTPResponse{}.settingHeader("x-a", "1").settingHeader("x-a", "2").settingHeader("X-A", "3");
    EXPECT_EQ(response.headers, (std::map<std::string, std::string>{{"X-A", "3"}, {"x-a", "2"}}));
}

TEST(HTTPResponseTest, JSONEscapesSlashesAndFallsBackToTheFixedFailure) {
    // Slashes are written as "\/" and the keys keep their insertion order.
    const HTTPResponse ok = HTTPResponse::json(200, nlohmann::ordered_json{{"path", "/health"}, {"a", 1}});
    EXPECT_EQ(ok.statusCode, 200);
    EXPECT_EQ(ok.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(ok.body, R"({"path":"\/health","a":1})");
    EXPECT_TRUE(ok.headers.empty());

    // Text that is not UTF-8 cannot be encoded: the requested 200 must not survive.
    const HTTPResponse failed = HTTPResponse::json(200, nlohmann::ordered_json{{"message", "\xff\xfe"}});
    EXPECT_EQ(failed.statusCode, 500);
    EXPECT_EQ(failed.body, HTTPResponse::serializationFailure().body);
    const auto body = nlohmann::json::parse(failed.body);
    EXPECT_EQ(body.at("reason_code"), "response-serialization-failed");
    EXPECT_EQ(body.at("message"), "Lumeko助手生成响应失败，请稍后重试。");
}

// An ID is trimmed and then must be 1 to 128 characters of letters, digits or marks (in any
// script) or '_', '.' and '-'. Spaces, '/', ':', '@', '+', control bytes, punctuation, invalid
// UTF-8 and empty or blank input are refused.
TEST(BridgeAPIRequestContextTest, SafeIdentifierRule) {
    const std::string exactly128(128, 'a');
    struct Case {
        std::optional<std::string> value;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"  abc-123\n", "abc-123"},
        {exactly128, exactly128},
        {std::string(129, 'a'), std::nullopt},
        {"Req_1.A-b", "Req_1.A-b"},
        {"请求编号一", "请求编号一"},
        {"\u0661\u0662\u0663", "\u0661\u0662\u0663"},  // Arabic-Indic digits
        {"e\u0301t\u00e9", "e\u0301t\u00e9"},          // a combining mark
        {"a b", std::nullopt},
        {"a/b", std::nullopt},
        {"a:b", std::nullopt},
        {"a@b", std::nullopt},
        {"a+b", std::nullopt},
        {"a\x01", std::nullopt},
        {"a\xe3\x80\x82", std::nullopt},  // CJK full stop: punctuation
        {"\xff\xfe", std::nullopt},        // not UTF-8
        {"", std::nullopt},
        {" \t\r\n", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BridgeAPIRequestContext::safeIdentifier(c.value), c.expected) << c.value.value_or("<none>");
}

// Length is counted in user-perceived characters: "e" plus a combining accent is 3 bytes, yet 128
// of them (384 bytes) still fit, while one more character does not.
TEST(BridgeAPIRequestContextTest, CountsUserPerceivedCharactersNotBytes) {
    std::string identifier;
    for (int i = 0; i < 128; ++i) identifier += "e\u0301";  // 128 characters, 384 bytes
    EXPECT_EQ(BridgeAPIRequestContext::safeIdentifier(identifier), identifier);
    EXPECT_EQ(BridgeAPIRequestContext::safeIdentifier(identifier + "e"), std::nullopt);
}

// An accepted request ID is trimmed and stored under the lower-case name. A refused submission ID
// stays in the headers untouched but is left out of the context.
TEST(BridgeAPIRequestContextTest, NormalizeKeepsAcceptedIdentifiersAndGeneratesOthers) {
    HTTPRequest request;
    request.method = "POST";
    request.path = "/jobs/status?jobID=1";
    request.headers = {{"X-Zephrin-Request-ID", "  abc-123 "}, {"x-zephrin-submission-id", "has space"}};
    request.body = "body";

    const auto normalized = BridgeAPIRequestContext::normalize(request);
    EXPECT_EQ(normalized.context, (BridgeAPIRequestContext{"abc-123", std::nullopt}));
    EXPECT_EQ(normalized.request.headers,
              (std::map<std::string, std::string>{{"x-zephrin-request-id", "abc-123"}, {"x-zephrin-submission-id", "has space"}}));
    EXPECT_EQ(normalized.request.path, request.path);
    EXPECT_EQ(normalized.request.body, "body");
    // Normalizing an already normalized request gives the same context, because the trimmed ID
    // passes again.
    EXPECT_EQ(BridgeAPIRequestContext::normalize(normalized.request).context, normalized.context) << "normalising twice changes nothing";

    HTTPRequest anonymous;
    anonymous.headers = {{"x-zephrin-request-id", "not/safe"}, {"x-zephrin-submission-id", "sub-1"}};
    // A refused request ID is replaced by a fresh generated one on each call, so two calls differ.
    const auto first = BridgeAPIRequestContext::normalize(anonymous);
    const auto second = BridgeAPIRequestContext::normalize(anonymous);
    EXPECT_NE(first.context.requestID, second.context.requestID);
    EXPECT_EQ(first.context.submissionID, "sub-1");
    // The generated ID is also written into the request's header, so later code sees the same
    // value.
    EXPECT_EQ(first.request.headerValue("x-zephrin-request-id"), first.context.requestID);
    const std::string& generated = first.context.requestID;
    // The generated ID is 43 characters long, starts with "bridge-" and contains no upper-case
    // letters.
    EXPECT_EQ(generated.size(), 43u);
    EXPECT_TRUE(generated.starts_with("bridge-"));
    EXPECT_EQ(generated.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
}

TEST(BridgeAPIRequestContextTest, JSONLeavesOutAnAbsentSubmission) {
    // An absent submission ID leaves out its key instead of writing null. A missing `requestID`
    // makes decoding throw.
    EXPECT_EQ(nlohmann::json(BridgeAPIRequestContext{"r1", std::nullopt}).dump(), R"({"requestID":"r1"})");
    const BridgeAPIRequestContext full{"r1", "s1"};
    EXPECT_EQ(nlohmann::json(full).get<BridgeAPIRequestContext>(), full);
    EXPECT_EQ(nlohmann::json::parse(R"({"requestID":"r2"})").get<BridgeAPIRequestContext>(), (BridgeAPIRequestContext{"r2", std::nullopt}));
    EXPECT_ANY_THROW((void)nlohmann::json::parse(R"({"submissionID":"s"})").get<BridgeAPIRequestContext>());
}

} // namespace
} // namespace zephrin
