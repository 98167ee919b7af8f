/*
 * Pins the user-facing texts made by the display mapper, the error mapper and the error sanitizer.
 * These cover uptime and printer-count lines, relative last-seen and last-printed times in a
 * fixed-offset zone, and the sentence chosen for each kind of error. They also cover which errors
 * count as timeouts, and how paths, tokens and authorization values are redacted. All relative
 * times are measured against one fixed instant, so today and yesterday stay the same on every run.
 */
#include "Support/SkipUnlessCI.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include "ZephrinMacControlSurface/Contracts/MacControlAPIError.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlCommandError.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlDisplayMapper.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorMapper.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlErrorSanitizer.hpp"

namespace zephrin {
namespace {

using namespace std::chrono;
using MacControlDisplayMapper::TimePoint;

// 2026-05-10 00:10 in a zone eight hours east of UTC.
const MacControlCalendar beijing = MacControlCalendar::fixedOffset(hours(8));
// 16:10 UTC plus the eight-hour offset is 00:10 on the next local day, which becomes "today" for
// the cases below.
const TimePoint justAfterMidnight = sys_days{year{2026} / 5 / 9} + hours(16) + minutes(10);

TEST(MacControlDisplayMapperTest, UptimeUnits) {
    // Uptime rounds down to the largest unit up to hours and never moves to days: 3599 s is 59
    // minutes, and 400000 s is 111 hours. Negative values stay in seconds.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {-3, "已运行 -3 秒"}, {0, "已运行 0 秒"}, {59, "已运行 59 秒"}, {60, "已运行 1 分钟"},
        {3599, "已运行 59 分钟"}, {3600, "已运行 1 小时"}, {7200, "已运行 2 小时"}, {400000, "已运行 111 小时"}};
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(MacControlDisplayMapper::formatUptime(seconds), text);
    }
}

TEST(MacControlDisplayMapperTest, DetailLinesCountPrinters) {
    const std::vector<MacControlPrinterSummary> one{{"Q", "", "", "idle", "", "", "", std::nullopt}};
    EXPECT_EQ(MacControlDisplayMapper::serviceDetail(one), "已发现 1 台 Mac 打印设备。");
    EXPECT_EQ(MacControlDisplayMapper::serviceDetail({}), "Lumeko助手正在运行，暂未发现可用打印机。");
    EXPECT_EQ(MacControlDisplayMapper::transientServiceDetail(one), "已发现 1 台 Mac 打印设备，正在后台复查。");
    // With no printers, the transient line does not give a count.
    EXPECT_EQ(MacControlDisplayMapper::transientServiceDetail({}), "正在重新确认打印机状态…");
    EXPECT_EQ(MacControlDisplayMapper::statusOverviewTitle(MacControlServiceState::error), "助手状态异常");
}

TEST(MacControlDisplayMapperTest, RelativeTimesInTheUsersZone) {
    struct Case {
        std::string time;
        std::string lastSeen;
    };
    // 16:05 UTC falls on the local today, and 15:50 UTC on the local yesterday. An explicit +08:00
    // offset is honoured. A time from the previous year in UTC but this year locally shows no
    // year. An empty string gives the unknown text, and a string that does not parse is shown raw,
    // including a leading space.
    const std::vector<Case> cases{
        {"2026-05-09T16:05:00Z", "最近访问 00:05"},                 // earlier today, local time
        {"2026-05-09T15:50:00Z", "最近访问 昨天 23:50"},            // yesterday evening
        {"2026-05-07T01:02:03.250Z", "最近访问 5月7日 09:02"},      // fractional seconds
        {"2026-06-01T00:00:00+08:00", "最近访问 6月1日 00:00"},     // a future day this year
        {"2025-12-31T23:00:00Z", "最近访问 1月1日 07:00"},          // this year in the local zone
        {"2025-12-31T15:00:00Z", "最近访问 2025年12月31日 23:00"},
        {"2024-02-29T10:00:00Z", "最近访问 2024年2月29日 18:00"},
        {"", "最近访问时间未知"},
        {"yesterday", "最近访问 yesterday"},
        {" 2026-05-09T16:05:00Z", "最近访问  2026-05-09T16:05:00Z"},   // not trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(MacControlDisplayMapper::lastSeenText(c.time, justAfterMidnight, beijing), c.lastSeen);
    }
}

TEST(MacControlDisplayMapperTest, YesterdayAcrossAYearBoundary) {
    // With a zero offset, 22:00 on the last day of the year, seen at 01:00 on the first day of the
    // next, is still yesterday.
    const TimePoint newYear = sys_days{year{2026} / 1 / 1} + hours(1);
    EXPECT_EQ(MacControlDisplayMapper::displayText(sys_days{year{2025} / 12 / 31} + hours(22), newYear, MacControlCalendar::fixedOffset(0s)),
              "昨天 22:00");
}

TEST(MacControlDisplayMapperTest, LastPrintedText) {
    // Unlike the last-seen text, surrounding whitespace is trimmed here. A blank value counts as
    // no print, and an unparsable one gives the unknown text instead of being shown raw.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {std::nullopt, "上次打印：暂无"},
        {" \n ", "上次打印：暂无"},
        {"soon", "上次打印：未知"},
        {" 2026-05-09T16:05:00Z\n", "上次打印：00:05"},
    };
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(text.value_or("<none>"));
        EXPECT_EQ(MacControlDisplayMapper::lastPrintedText(text, justAfterMidnight, beijing), line);
    }
}

TEST(MacControlErrorMapperTest, EveryErrorKindHasItsSentence) {
    const std::string fallback = "操作失败，请稍后重试。";
    struct Case {
        std::string name;
        std::exception_ptr error;
        std::string message;
    };
    // A transport error keeps its message with the path redacted. A bad status or a bad response
    // falls back. A missing-configuration code or a timeout code gets its own sentence, whatever
    // the command's message says. A failed command shows its message if it has one. Any other
    // exception shows what() sanitized, which for a system_error includes the system's message. A
    // null pointer falls back.
    const std::vector<Case> cases{
        {"transport", std::make_exception_ptr(MacControlAPIError::transportFailed("无法连接 /home/ann/x")), "无法连接 <local-path>"},
        {"endpoint", std::make_exception_ptr(MacControlAPIError::invalidEndpoint()), "本机控制地址无效。"},
        {"status", std::make_exception_ptr(MacControlAPIError::unexpectedStatus(401)), fallback},
        {"response", std::make_exception_ptr(MacControlAPIError::invalidResponse()), fallback},
        {"missing unit",
         std::make_exception_ptr(MacControlCommandError("systemctl", 1, MacControlErrorCode::launchAgentMissingConfiguration, "菜单栏的说法")),
         "没有找到启动配置，请重新运行安装器。"},
        {"timeout", std::make_exception_ptr(MacControlCommandError("systemctl", 124, MacControlErrorCode::commandTimedOut, "操作超时。")),
         "操作超时，请稍后重试。"},
        {"failed", std::make_exception_ptr(MacControlCommandError("systemctl", 1, MacControlErrorCode::commandFailed, "Unit failed.")),
         "Unit failed."},
        {"failed silently", std::make_exception_ptr(MacControlCommandError("systemctl", 1, MacControlErrorCode::commandFailed, "")), fallback},
        {"other", std::make_exception_ptr(std::system_error(ENOENT, std::generic_category(), "cannot start /home/ann/s.sh")),
         "cannot start <local-path> No such file or directory"},
        {"none", nullptr, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacControlErrorMapper::userMessage(c.error, fallback), c.message);
    }
}

TEST(MacControlErrorMapperTest, OnlyCommandTimeOutsAndCode124AreTimeouts) {
    // A timeout is either the command-timed-out code or a system_error with value 124. A command
    // error with exit status 124 but the failed code is not a timeout.
    EXPECT_TRUE(MacControlErrorMapper::isTimeout(
        std::make_exception_ptr(MacControlCommandError("x", 124, MacControlErrorCode::commandTimedOut, ""))));
    EXPECT_FALSE(MacControlErrorMapper::isTimeout(
        std::make_exception_ptr(MacControlCommandError("x", 124, MacControlErrorCode::commandFailed, ""))));
    EXPECT_TRUE(MacControlErrorMapper::isTimeout(std::make_exception_ptr(std::system_error(124, std::generic_category()))));
    EXPECT_FALSE(MacControlErrorMapper::isTimeout(std::make_exception_ptr(MacControlAPIError::invalidResponse())));
}

TEST(MacControlErrorSanitizerTest, RedactsPathsTokensAndAuthorizationValues) {
    struct Case {
        std::string text;
        std::string sanitized;
    };
    // A path is redacted only up to the next space or quote. The given home folder matches only at
    // a path boundary, so a longer sibling name stays. A bare "/Users/" with no name after it
    // stays. A bearer value stops before "=". An upper-case authorization key or token key is
    // rewritten in its canonical form. The "authorization=" form is not matched.
    const std::vector<Case> cases{
        {"", ""},
        {"nothing to hide", "nothing to hide"},
        {"open /Users/ann/Library/x.log failed", "open <local-path> failed"},
        {"open '/home/ann/my file' failed", "open '<local-path> file' failed"},
        {"see \"/home/bob/.config/x\" now", "see \"<local-path>\" now"},
        {"home /srv/people/ann/notes.txt and /srv/people/annex stay", "home <local-path> and /srv/people/annex stay"},
        {"/Users/ alone", "/Users/ alone"},
        {"Authorization: Bearer abc.def-1", "Authorization: <redacted> <redacted>"},
        {"header Bearer   xyz~1+/=", "header Bearer <redacted>="},
        {"AUTHORIZATION:secret", "Authorization: <redacted>"},
        {"authorization=secret", "authorization=secret"},
        {"TOKEN:abc and token=def", "token=<redacted> and token=<redacted>"},
        {"access_token=abc", "access_token=<redacted>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MacControlErrorSanitizer::sanitize(c.text, "/srv/people/ann"), c.sanitized);
    }
}

TEST(MacControlErrorSanitizerTest, RedactsTheProcessHomeFolder) {
    const char* home = std::getenv("HOME");
    // Runs only when HOME is set and is at least two characters long.
    if (home == nullptr || std::string(home).size() < 2) ZEPHRIN_SKIP_UNLESS_CI("no home folder");
    EXPECT_EQ(MacControlErrorSanitizer::sanitize(std::string("at ") + home + "/x.txt"), "at <local-path>");
}

} // namespace
} // namespace zephrin
