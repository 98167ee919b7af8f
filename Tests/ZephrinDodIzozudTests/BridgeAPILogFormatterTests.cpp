/*
 * Checks LogLineText's three cleaners and the golden output of BridgeAPILogFormatter. oneLine
 * cleans and shortens a value. singleLine only removes line breaks and controls. validUTF8 only
 * replaces bytes that are not UTF-8. The formatter's log, metric and audit lines write durations
 * with two decimals, absent optionals as "-" and empty texts as nothing. Values are inserted
 * unquoted, yet the result stays one bounded line and leaves out path and message.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILogFormatter.hpp"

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
    // The truncation limit includes the ellipsis character.
    EXPECT_EQ(LogLineText::oneLine(std::string(10, 'x'), 4), "xxx…");
    EXPECT_EQ(LogLineText::oneLine("猫猫猫猫猫", 5), "猫猫猫猫猫");
    const std::string huge = LogLineText::oneLine(std::string(1 << 20, 'p'));
    EXPECT_EQ(characterCount(huge), LogLineText::defaultMaximumCharacters);
    EXPECT_TRUE(huge.ends_with("…"));
}

// Unlike oneLine, singleLine keeps quotes, backslashes, "=" and even a home path as they are.
TEST(LogLineTextTest, ASingleLineKeepsEverythingButLineBreaksAndControls) {
    EXPECT_EQ(LogLineText::singleLine("a b=\"c\"\\ /home/ana/x.jpg"), "a b=\"c\"\\ /home/ana/x.jpg");
    EXPECT_EQ(LogLineText::singleLine("a\nb\r\u2028c\x1b"), "a b  c ");
    EXPECT_EQ(LogLineText::singleLine(""), "");
    EXPECT_EQ(LogLineText::singleLine(std::string(10, 'x'), 4), "xxx…");
}

// What every whole line gets on its way to the log: only bytes that are not UTF-8 change.
TEST(LogLineTextTest, AValidUTF8LineKeepsEverythingButBytesThatAreNotUTF8) {
    struct Row {
        std::string name;
        std::string text;
        std::string expected;
    };
    // A tab survives here, unlike in oneLine. A cut three-byte sequence becomes one U+FFFD. The
    // overlong slash "\xc0\xaf" becomes two, one per byte. The encoded surrogate becomes three.
    const std::vector<Row> rows{
        {"Chinese and controls kept", "queue=照片打印机\tmessage=打印机暂时拒绝了任务", "queue=照片打印机\tmessage=打印机暂时拒绝了任务"},
        {"a stray byte", "queue=Office\xff", "queue=Office\uFFFD"},
        {"a cut character", "照片\xe6\x89", "照片\uFFFD"},
        {"an overlong slash", "a\xc0\xaf" "b", "a\uFFFD\uFFFDb"},
        {"a surrogate", "a\xed\xa0\x80" "b", "a\uFFFD\uFFFD\uFFFDb"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LogLineText::validUTF8(row.text), row.expected);
        // Whatever the input, the output must pass isValidUTF8, so no row can leave a bad byte
        // behind.
        EXPECT_TRUE(isValidUTF8(LogLineText::validUTF8(row.text)));
    }
}

// Sets a path with a query and a message so the golden lines can show that neither is ever
// written.
BridgeAPILogEvent logEvent() {
    return {BridgeAPILogLevel::info, "req-1", std::nullopt, "health", "GET", "/health?x=1", 200, std::nullopt, 12.5, "answered"};
}

TEST(BridgeAPILogFormatterTest, GoldenLines) {
    // 12.5 is written "12.50". Absent submission and reason become "-". No path or message field
    // appears.
    EXPECT_EQ(BridgeAPILogFormatter::logLine(logEvent()),
              "ZephrinDodIzozud api level=info request_id=req-1 submission_id=- route=health method=GET status=200 reason=- duration_ms=12.50");
    // 1234.567 rounds to "1234.57".
    EXPECT_EQ(BridgeAPILogFormatter::logLine({BridgeAPILogLevel::warning, "req-2", "photo-7", "submitImages", "POST", "/submit/images", 503,
                                              "printer-rejected", 1234.567, std::nullopt}),
              "ZephrinDodIzozud api level=warning request_id=req-2 submission_id=photo-7 route=submitImages method=POST status=503 "
              "reason=printer-rejected duration_ms=1234.57");

    // metricLine ignores the "ignored" reason, the method and the path. None of them appears in
    // the output.
    EXPECT_EQ(BridgeAPILogFormatter::metricLine({"req-1", std::nullopt, "health", "GET", "/health", 200, "ignored", 0.5, 0, 321}),
              "ZephrinDodIzozud metric request_id=req-1 submission_id=- route=health status=200 duration_ms=0.50 request_bytes=0 "
              "response_bytes=321");
    // 2'097'152 is written as plain digits without separators.
    EXPECT_EQ(BridgeAPILogFormatter::metricLine({"req-2", "photo-7", "submitImages", "POST", "/submit/images", 202, std::nullopt, 500.0,
                                                 2'097'152, 88}),
              "ZephrinDodIzozud metric request_id=req-2 submission_id=photo-7 route=submitImages status=202 duration_ms=500.00 "
              "request_bytes=2097152 response_bytes=88");

    // An absent client address and reason are both written as "-".
    EXPECT_EQ(BridgeAPILogFormatter::auditLine({BridgeAPIAuditEventName::healthChecked, BridgeAPIAuditOutcome::accepted, "req-1",
                                                std::nullopt, "health", "GET", "/health", std::nullopt, 200, std::nullopt}),
              "ZephrinDodIzozud audit event=health_checked outcome=accepted request_id=req-1 submission_id=- route=health method=GET "
              "client=- status=200 reason=-");
    EXPECT_EQ(BridgeAPILogFormatter::auditLine({BridgeAPIAuditEventName::authRejected, BridgeAPIAuditOutcome::rejected, "req-3", "S1",
                                                "jobStatus", "GET", "/jobs/status", "192.168.1.20", 401, "unauthorized"}),
              "ZephrinDodIzozud audit event=auth_rejected outcome=rejected request_id=req-3 submission_id=S1 route=jobStatus method=GET "
              "client=192.168.1.20 status=401 reason=unauthorized");
}

TEST(BridgeAPILogFormatterTest, AnEmptyTextIsWrittenEmptyAndAnAbsentOneAsADash) {
    BridgeAPILogEvent event = logEvent();
    event.submissionID = "";
    event.reasonCode = "";
    // Empty strings stay empty after "=", so a reader can tell an empty identifier from a missing
    // one ("-").
    EXPECT_EQ(BridgeAPILogFormatter::logLine(event),
              "ZephrinDodIzozud api level=info request_id=req-1 submission_id= route=health method=GET status=200 reason= duration_ms=12.50");
    EXPECT_EQ(BridgeAPILogFormatter::auditLine({BridgeAPIAuditEventName::submitAccepted, BridgeAPIAuditOutcome::accepted, "", "",
                                                "submitImages", "POST", "/submit/images", "", 202, std::nullopt}),
              "ZephrinDodIzozud audit event=submit_accepted outcome=accepted request_id= submission_id= route=submitImages method=POST "
              "client= status=202 reason=-");
}

TEST(BridgeAPILogFormatterTest, ValuesAreInsertedAsTheyAreButAlwaysOnOneBoundedLine) {
    // A client-chosen submission identifier cannot start a forged line, and a long one stays short.
    BridgeAPILogEvent event = logEvent();
    // The value is not quoted. The newline and "\r" become spaces, so the forged audit text stays
    // on the same line, and the trailing "\r" gives the extra space before route.
    event.submissionID = "a b=\"c\"\nZephrinDodIzozud audit event=auth_rejected\r";
    EXPECT_EQ(BridgeAPILogFormatter::logLine(event),
              "ZephrinDodIzozud api level=info request_id=req-1 submission_id=a b=\"c\" ZephrinDodIzozud audit event=auth_rejected  "
              "route=health method=GET status=200 reason=- duration_ms=12.50");
    // Each of the three values is 100,000 characters, yet the line stays under 400 bytes. Neither
    // "path" nor "message" may appear, because logLine never writes those fields.
    event.submissionID = std::string(100'000, 's');
    event.path = "/x\n" + std::string(100'000, 'p');
    event.message = "message\n" + std::string(100'000, 'm');
    const std::string line = BridgeAPILogFormatter::logLine(event);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_LT(line.size(), 400u);
    EXPECT_EQ(line.find("path"), std::string::npos);
    EXPECT_EQ(line.find("message"), std::string::npos);
}

} // namespace
} // namespace zephrin
