/*
 * Checks the infrastructure support helpers: redaction of local paths by prefix rules, delivery of
 * each recorded event to three sinks in turn, with field values redacted and the event stored in
 * the shared diagnostics, the shared no-op support, raw-value lookups in the event name and
 * category tables, and the text and equality of infrastructure errors. Every expectation is an
 * exact string or value, so these tests pin down formatting as well as behaviour.
 */
#include "ZephrinDodIzozud/Infrastructure/InfrastructureError.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureRedaction.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

TEST(InfrastructureRedactionTest, ReplacesLocalPathsUpToTheNextWhiteSpace) {
    // The /root rule carries a third field set to true, and the cases show it matching only a
    // whole path: /root and /root/... are replaced while /rootfs/x is kept. The other rules are
    // plain prefixes.
    const std::vector<InfrastructureRedaction::Rule> rules{
        {"/Users/", "<user-path>"}, {"/private/var/", "<private-path>"}, {"/var/folders/", "<private-path>"},
        {"/home/", "<user-path>"},  {"/root", "<user-path>", true},      {"/tmp/zephrin-", "<private-path>"},
        {"/run/user/", "<private-path>"}};
    struct Case { const char* input; const char* expected; };
    // The cases trace the matching rules. A match runs to the next white space, so "My Photos" is
    // cut at its space. A prefix with nothing after it is kept. Matching is case-sensitive. A
    // prefix found inside a longer path is replaced from that point on. Tab and the ideographic
    // space U+3000 end a match just as a plain space does.
    const std::vector<Case> cases{
        {"cannot open /Users/amy/Pictures/a.jpg now", "cannot open <user-path> now"},
        {"file:///Users/amy/My Photos/a.jpg", "file://<user-path> Photos/a.jpg"},
        {"/private/var/folders/xy/T/spool", "<private-path>"},
        {"/var/folders/xy/T/a and /Users/b/c", "<private-path> and <user-path>"},
        {"/Users/ alone and at the end /Users/", "/Users/ alone and at the end /Users/"},
        {"/users/amy stays", "/users/amy stays"},
        {"/Volumes/x/Users/amy/file", "/Volumes/x<user-path>"},
        {"read /home/amy/.local/share/x\tfailed", "read <user-path>\tfailed"},
        {"/root/.local/share/ZephrinDodIzozud and /rootfs/x and /root", "<user-path> and /rootfs/x and <user-path>"},
        {"spool /tmp/zephrin-1000/body-1 gone", "spool <private-path> gone"},
        {"/run/user/1000/bus", "<private-path>"},
        {"照片 /home/用户/照片.jpg\u3000完", "照片 <user-path>\u3000完"},
    };
    // The input is streamed into the failure message so that a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(InfrastructureRedaction::redacted(c.input, rules), c.expected) << c.input;
}

TEST(InfrastructureSupportTest, RecordsRedactedValuesWithKeysUntouchedInTheSinksInOrder) {
    std::vector<std::string> order;
    // Each sink appends its own name when it receives an event, so the vector shows the order in
    // which the support calls the sinks.
    const auto sink = [&](const char* name) {
        return InfrastructureEventSink{[&order, name](const InfrastructureEvent&) { order.emplace_back(name); }};
    };
    const auto diagnostics = std::make_shared<InfrastructureDiagnostics>(2);
    const auto time = std::chrono::system_clock::time_point{std::chrono::seconds{1000}};
    // The clock is a lambda that returns a fixed instant, so occurredAt can be compared exactly.
    const InfrastructureSupport support(sink("logger"), sink("metrics"), sink("audit"), diagnostics, [&] { return time; });

    // The key looks like a user path on purpose: only values are redacted, as the expected fields
    // below show.
    support.record(InfrastructureEventName::fileReadFailed, InfrastructureEventCategory::file, InfrastructureEventSeverity::warning,
                   {{"/Users/key/path", "/Users/amy/x"}, {"reason", "gone"}});
    EXPECT_EQ(order, (std::vector<std::string>{"logger", "metrics", "audit"}));
    const auto events = diagnostics->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].fields, (std::map<std::string, std::string>{{"/Users/key/path", "<user-path>"}, {"reason", "gone"}}));
    EXPECT_EQ(events[0].occurredAt, time);
}

TEST(InfrastructureSupportTest, TheNoopSupportKeepsOnlyTheNewestEvent) {
    // The no-op support is one shared instance, so records from other tests may reach it too. The
    // count of one still holds because only the newest event is kept.
    const auto& support = InfrastructureSupport::noop();
    for (const char* count : {"1", "2", "3"})
        support.record(InfrastructureEventName::fileCleanupCompleted, InfrastructureEventCategory::file,
                       InfrastructureEventSeverity::info, {{"removed", count}});
    const auto events = support.diagnostics()->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].fields.at("removed"), "3");
}

// Lookups are case-sensitive and exact. The last entry of allCases fixes the end of the case
// order.
TEST(InfrastructureEventTest, NamesReadBackOnlyFromTheirExactRawValue) {
    EXPECT_EQ(infrastructureEventNameTable.fromRawValue("httpBound"), InfrastructureEventName::httpBound);
    EXPECT_EQ(infrastructureEventNameTable.fromRawValue("HttpBound"), std::nullopt);
    EXPECT_EQ(infrastructureEventNameTable.allCases().back(), InfrastructureEventName::printerEvidenceScanCompleted);
    EXPECT_EQ(infrastructureEventCategoryTable.rawValue(InfrastructureEventCategory::printerEvidence), "printerEvidence");
}

TEST(InfrastructureErrorTest, DescriptionsNameTheToolByItsFileName) {
    // An empty message adds nothing. A non-empty one is appended after a space, following the
    // tool's file name and exit code.
    EXPECT_EQ(InfrastructureError::commandFailed("/usr/sbin/lpinfo", 1, "").errorDescription(), "lpinfo 执行失败，退出码 1。");
    EXPECT_EQ(InfrastructureError::commandFailed("/usr/sbin/lpinfo", 1, "boom").errorDescription(), "lpinfo 执行失败，退出码 1。 boom");
    EXPECT_EQ(InfrastructureError::commandTimedOut("/usr/bin/lpstat").errorDescription(), "lpstat 执行超时。");
    // Two errors that differ only in exit code compare unequal.
    EXPECT_NE(InfrastructureError::commandFailed("/a", 1, "x"), InfrastructureError::commandFailed("/a", 2, "x"));
}

} // namespace
} // namespace zephrin
