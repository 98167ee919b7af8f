// The Chinese display lines that the companion apps derive from data: printer counts, uptimes, service
// states and ISO 8601 times (shown relative to now in the user's time zone). Stateless; safe from
// any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZephrinMacControlSurface/Contracts/MacControlPrinterSummary.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlServiceState.hpp"

namespace zephrin {

// Turns an instant into the user's local calendar date and time of day.
struct MacControlCalendar {
    std::function<std::tm(std::time_t)> localTime;

    // The process's time zone (TZ and /etc/localtime).
    static MacControlCalendar current();
    // A zone at a fixed offset east of UTC.
    static MacControlCalendar fixedOffset(std::chrono::seconds offset);
};

namespace MacControlDisplayMapper {

using TimePoint = std::chrono::system_clock::time_point;

// "已发现 <n> 台 Mac 打印设备。", or the running sentence without printers.
std::string serviceDetail(const std::vector<MacControlPrinterSummary>& printers);
// The detail line while a failed health check is being rechecked.
std::string transientServiceDetail(const std::vector<MacControlPrinterSummary>& printers);
// "已运行 " and the seconds, whole minutes or whole hours with their unit.
std::string formatUptime(std::int64_t seconds);
// The about text of the companion apps: the slogan, a line break and "版本 <version>".
std::string aboutText(std::string_view version);
std::string_view statusOverviewTitle(MacControlServiceState state);
// "最近访问 " and the time relative to now; the text itself when it is no ISO 8601 time; "最近访问时间未知" when empty.
std::string lastSeenText(std::string_view text, TimePoint now, const MacControlCalendar& calendar = MacControlCalendar::current());
// "上次打印：" and the time relative to now; "上次打印：暂无" when absent or blank, "上次打印：未知" when unreadable.
std::string lastPrintedText(const std::optional<std::string>& text, TimePoint now,
                            const MacControlCalendar& calendar = MacControlCalendar::current());
// "HH:mm" today, "昨天 HH:mm" yesterday, "M月d日 HH:mm" this year, else "yyyy年M月d日 HH:mm".
std::string displayText(TimePoint time, TimePoint now, const MacControlCalendar& calendar = MacControlCalendar::current());

} // namespace MacControlDisplayMapper
} // namespace zephrin
