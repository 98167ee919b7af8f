/*
 * Checks the text cleaning used for log lines and the three line builders of BridgeAPIEventLine.
 * LogLineText::oneLine turns line breaks, controls and Unicode line separators into spaces and
 * invalid UTF-8 into U+FFFD. It also replaces a home-directory path with <user-path> and cuts to a
 * character limit that ends in an ellipsis. field quotes a value when it contains spaces, equals
 * signs or quotes. The event-line test feeds a hostile path through log() to show the result stays
 * one short line.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIEventLine.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

TEST(LogLineTextTest, EveryTextBecomesOneBoundedLineWithoutUserPaths) {
    struct Row {
        std::string name;
        std::string text;
        std::string expected;
    };
    // Each control becomes exactly one space. "\r\n" gives two spaces. The two-byte C1 character
    // "\xc2\x85" gives one space, and the "[31m" left after ESC stays as printable text. The
    // string is built with an explicit length of 11 so the embedded NUL is kept.
    const std::vector<Row> rows{
        {"plain", "/jobs/status", "/jobs/status"},
        {"line breaks", "a\r\nZephrinDodIzozud audit event=forged", "a  ZephrinDodIzozud audit event=forged"},
        {"other controls", std::string("a\0b\x1b[31m\x7f\xc2\x85", 11) + "c", "a b [31m  c"},
        {"separators", "a\u2028b\u2029c", "a b c"},
        {"invalid UTF-8", "a\xff" "b", "a\uFFFDb"},
        {"a user path", "open /home/ana/Photos/x.jpg failed", "open <user-path> failed"},
        {"Chinese", "打印机暂时拒绝了任务", "打印机暂时拒绝了任务"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LogLineText::oneLine(row.text), row.expected);
    }
    // The limit counts the ellipsis: 10 characters with a limit of 4 become three x's plus "…".
    EXPECT_EQ(LogLineText::oneLine(std::string(10, 'x'), 4), "xxx…");
    // The limit counts characters, not bytes: five CJK characters (15 bytes) fit a limit of 5
    // exactly and get no ellipsis.
    EXPECT_EQ(LogLineText::oneLine("猫猫猫猫猫", 5), "猫猫猫猫猫");
    // A 1,048,576-byte input comes back at exactly defaultMaximumCharacters characters, the last
    // of them the ellipsis.
    const std::string huge = LogLineText::oneLine(std::string(1 << 20, 'p'));
    EXPECT_EQ(characterCount(huge), LogLineText::defaultMaximumCharacters);
    EXPECT_TRUE(huge.ends_with("…"));
}

TEST(LogLineTextTest, FieldsThatCouldBeMistakenForOthersAreQuoted) {
    EXPECT_EQ(LogLineText::field("path", "/health"), "path=/health");
    // A space or "=" would let the value read as a new key, so it is quoted.
    EXPECT_EQ(LogLineText::field("path", "/a b=c"), R"(path="/a b=c")");
    // An embedded quote is escaped with a backslash, and the newline becomes a space inside the
    // quotes.
    EXPECT_EQ(LogLineText::field("name", "say \"hi\"\n"), R"(name="say \"hi\" ")");
    // An empty value is written as "" so the field never looks cut off.
    EXPECT_EQ(LogLineText::field("name", ""), R"(name="")");
}

TEST(BridgeAPIEventLineTest, EachEventIsOneLineWithItsFields) {
    // The newline and the fake audit prefix try to start a second line. The home path followed by
    // 5000 characters tests path removal and truncation together.
    const std::string hostilePath = "/x\nZephrinDodIzozud audit event=auth_rejected /home/ana/" + std::string(5000, 'y');
    const BridgeAPILogEvent log{BridgeAPILogLevel::warning, "req-1", "sub-1", "notFound", "GET", hostilePath, 404, std::nullopt, 1.25,
                                std::nullopt};
    const BridgeAPIMetricsEvent metric{"req-1", std::nullopt, "health", "GET", "/health", 200, std::nullopt, 0.5, 0, 321};
    const BridgeAPIAuditEvent audit{BridgeAPIAuditEventName::authRejected, BridgeAPIAuditOutcome::rejected, "req-1", std::nullopt,
                                    "jobStatus", "GET", "/jobs/status", "192.168.1.20", 401, "unauthorized"};

    const std::string logLine = BridgeAPIEventLine::log(log);
    // Only a prefix is compared, ending at "duration_ms=1.2", so the check holds whether 1.25 is
    // printed with one or two decimals. The forged text ends up inside the quoted path value.
    EXPECT_TRUE(logLine.starts_with(
        R"(ZephrinDodIzozud api level=warning request_id=req-1 submission_id=sub-1 route=notFound method=GET path="/x ZephrinDodIzozud audit event=auth_rejected <user-path>…" status=404 duration_ms=1.2)"))
        << logLine;
    EXPECT_EQ(logLine.find('\n'), std::string::npos);
    // Stays under 400 bytes even though the path alone is over 5000 characters.
    EXPECT_LT(logLine.size(), 400u);

    // This metric builder writes no submission_id or reason field at all for absent values, unlike
    // BridgeAPILogFormatter's "-".
    EXPECT_EQ(BridgeAPIEventLine::metric(metric),
              "ZephrinDodIzozud metric request_id=req-1 route=health method=GET path=/health status=200 duration_ms=0.5 request_bytes=0 "
              "response_bytes=321");
    EXPECT_EQ(BridgeAPIEventLine::audit(audit),
              "ZephrinDodIzozud audit event=auth_rejected outcome=rejected request_id=req-1 route=jobStatus method=GET path=/jobs/status "
              "client=192.168.1.20 status=401 reason=unauthorized");
}

} // namespace
} // namespace zephrin
