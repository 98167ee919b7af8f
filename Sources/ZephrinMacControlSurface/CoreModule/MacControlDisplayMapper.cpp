/*
 * Turns service, uptime and timestamp data into the Chinese texts the companion apps show.
 * Timestamps are parsed as ISO 8601 and converted to calendar fields by a MacControlCalendar,
 * using either the system zone or a fixed offset from UTC. Each is then compared by calendar day
 * with the current time to choose a today, yesterday, this-year or full-date form.
 */
#include "ZephrinMacControlSurface/CoreModule/MacControlDisplayMapper.hpp"

#include <cstdio>

#include "ZephrinBridgeShared/Support/ISO8601.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin {

MacControlCalendar MacControlCalendar::current() {
    // Uses the process's local time zone, including any daylight saving rules it has.
    return MacControlCalendar{[](std::time_t time) {
        std::tm local{};
        localtime_r(&time, &local);
        return local;
    }};
}

MacControlCalendar MacControlCalendar::fixedOffset(std::chrono::seconds offset) {
    return MacControlCalendar{[offset](std::time_t time) {
        // Shifts the instant, then reads it as UTC: with an offset of 8 hours, 16:30 UTC becomes
        // 00:30 of the next day.
        const std::time_t shifted = time + static_cast<std::time_t>(offset.count());
        std::tm local{};
        gmtime_r(&shifted, &local);
        return local;
    }};
}

namespace MacControlDisplayMapper {
namespace {

struct CalendarDay {
    int year;
    int month;
    int day;
    friend bool operator==(const CalendarDay&, const CalendarDay&) = default;
};

CalendarDay dayOf(const std::tm& time) { return {time.tm_year + 1900, time.tm_mon + 1, time.tm_mday}; }

// The calendar day before day, whatever the month and year lengths.
CalendarDay dayBefore(const CalendarDay& day) {
    std::tm noon{};
    noon.tm_year = day.year - 1900;
    noon.tm_mon = day.month - 1;
    noon.tm_mday = day.day - 1;
    noon.tm_hour = 12;
    // timegm normalizes day 0 into the previous month's last day. For example, 1 March 2024 gives
    // 29 February 2024, and 1 January gives 31 December of the year before.
    const std::time_t normalized = timegm(&noon);
    std::tm result{};
    gmtime_r(&normalized, &result);
    return dayOf(result);
}

std::string hoursAndMinutes(const std::tm& time) {
    char buffer[16];
    // Two-digit hours and minutes, for example "09:05".
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", time.tm_hour, time.tm_min);
    return buffer;
}

std::optional<TimePoint> parsedTime(std::string_view text) { return parseISO8601(text); }

} // namespace

std::string serviceDetail(const std::vector<MacControlPrinterSummary>& printers) {
    if (printers.empty()) return "Lumeko助手正在运行，暂未发现可用打印机。";
    return "已发现 " + std::to_string(printers.size()) + " 台 Mac 打印设备。";
}

std::string transientServiceDetail(const std::vector<MacControlPrinterSummary>& printers) {
    if (printers.empty()) return "正在重新确认打印机状态…";
    return "已发现 " + std::to_string(printers.size()) + " 台 Mac 打印设备，正在后台复查。";
}

std::string formatUptime(std::int64_t seconds) {
    // Counts are truncated: 59 gives seconds, 90 gives 1 分钟, and 7199 gives 1 小时.
    if (seconds <= 59) return "已运行 " + std::to_string(seconds) + " 秒";
    if (seconds <= 3599) return "已运行 " + std::to_string(seconds / 60) + " 分钟";
    return "已运行 " + std::to_string(seconds / 3600) + " 小时";
}

std::string aboutText(std::string_view version) { return "在家，就能轻松打印好照片。\n版本 " + std::string(version); }

std::string_view statusOverviewTitle(MacControlServiceState state) {
    switch (state) {
    case MacControlServiceState::checking: return "正在检查";
    case MacControlServiceState::running: return "助手在线";
    case MacControlServiceState::offline: return "助手已关闭";
    case MacControlServiceState::error: return "助手状态异常";
    }
    return "正在检查";
}

std::string lastSeenText(std::string_view text, TimePoint now, const MacControlCalendar& calendar) {
    if (const auto time = parsedTime(text)) return "最近访问 " + displayText(*time, now, calendar);
    // Only unparsable text reaches here. Empty text reads as unknown, and any other text is shown
    // exactly as received.
    if (text.empty()) return "最近访问时间未知";
    return "最近访问 " + std::string(text);
}

std::string lastPrintedText(const std::optional<std::string>& text, TimePoint now, const MacControlCalendar& calendar) {
    if (!text) return "上次打印：暂无";
    // Blank or whitespace-only text counts as no print, while non-empty text that fails to parse
    // reads as unknown.
    const std::string trimmed = trimmingWhitespaceAndNewlines(*text);
    if (trimmed.empty()) return "上次打印：暂无";
    const auto time = parsedTime(trimmed);
    if (!time) return "上次打印：未知";
    return "上次打印：" + displayText(*time, now, calendar);
}

std::string displayText(TimePoint time, TimePoint now, const MacControlCalendar& calendar) {
    const std::tm local = calendar.localTime(std::chrono::system_clock::to_time_t(time));
    const std::tm localNow = calendar.localTime(std::chrono::system_clock::to_time_t(now));
    const CalendarDay day = dayOf(local);
    const CalendarDay today = dayOf(localNow);
    // On the same calendar day as now, only hours and minutes are shown, for example "14:05".
    if (day == today) return hoursAndMinutes(local);
    if (day == dayBefore(today)) return "昨天 " + hoursAndMinutes(local);
    char buffer[64];
    // Older dates show month and day, adding the year only when it differs from the current one,
    // for example "3月7日 14:05" or "2023年3月7日 14:05".
    if (day.year == today.year) std::snprintf(buffer, sizeof buffer, "%d月%d日 ", day.month, day.day);
    else std::snprintf(buffer, sizeof buffer, "%04d年%d月%d日 ", day.year, day.month, day.day);
    return buffer + hoursAndMinutes(local);
}

} // namespace MacControlDisplayMapper
} // namespace zephrin
