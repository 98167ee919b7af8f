/*
 * Tests that the formatter turns log, metric and audit events into single text lines: a fixed
 * prefix and channel name, then `key=value` tokens for the fixed fields, then the extra fields
 * sorted by key. Values are cleaned so that each one stays a single token. Absent or empty values
 * print as "-", inner spaces and line breaks become underscores, and outer white space of any kind
 * is trimmed.
 */
#include "ZephrinDodIzozud/Bootstrap/PrintApplicationLogFormatter.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

TEST(PrintApplicationLogFormatterTest, LogLineCleansValuesAndSortsFields) {
    // The fields are given as b then a but print as a then b, and the empty "a" prints as "-". The
    // message's trailing space and newline are trimmed, not turned into underscores.
    const PrintApplicationLogEvent event{PrintApplicationLogLevel::info, "ticket_resolved", "Office Printer", std::nullopt, std::nullopt,
                                         " done \n", {{"b", "x y"}, {"a", ""}}};
    EXPECT_EQ(PrintApplicationLogFormatter::logLine(event),
              "ZephrinDodIzozud print_app level=info event=ticket_resolved queue=Office_Printer submission_id=- job_id=- "
              "message=done a=- b=x_y");
}

TEST(PrintApplicationLogFormatterTest, ValuesBecomeOneToken) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::string expected;
    };
    // The cases show two rules. Text of only spaces trims to empty text, not to "-", because the
    // dash stands only for absent or already-empty values. Each character of "\r\n" becomes its
    // own underscore.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, "-"},
        {"empty", "", "-"},
        {"only spaces", "   ", ""},
        {"inner breaks and spaces", "a\r\nb c", "a__b_c"},
        {"outer white space of any kind", "\t\u00a0value\u2028", "value"},
        {"other characters kept", "照片=1", "照片=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintApplicationLogFormatter::cleanedValue(c.value), c.expected);
    }
    // fieldParts uses the same cleaning, so a blank value leaves nothing after the equals sign.
    EXPECT_EQ(PrintApplicationLogFormatter::fieldParts({{"blank", "  "}}), std::vector<std::string>{"blank="});
}

TEST(PrintApplicationLogFormatterTest, MetricAndAuditLines) {
    EXPECT_EQ(PrintApplicationLogFormatter::metricLine({"queue_scan", std::nullopt, "S1", "J 1", {}}),
              "ZephrinDodIzozud print_app_metric event=queue_scan queue=- submission_id=S1 job_id=J_1");
    const PrintApplicationAuditEvent audit{PrintApplicationAuditEventName::imageBundleSubmitReused, PrintApplicationAuditOutcome::accepted,
                                           "Office", "S1", "42", std::nullopt, {{"pages", "2"}}};
    EXPECT_EQ(PrintApplicationLogFormatter::auditLine(audit),
              "ZephrinDodIzozud print_app_audit event=image_bundle_submit_reused outcome=accepted queue=Office submission_id=S1 "
              "job_id=42 reason=- pages=2");
}

} // namespace
} // namespace zephrin
