/*
 * Converts between system_clock time points and UTC date-time text. Formatting splits an instant
 * into whole seconds and a fraction, then prints the calendar date and time of day through one
 * shared helper. Parsing checks fixed character positions and reads an optional fraction and zone.
 * It then rebuilds the instant in whole seconds and adds the fraction back last.
 */
#include "ZephrinBridgeShared/Support/ISO8601.hpp"

#include <cstdio>

namespace zephrin {
namespace chrono = std::chrono;

namespace {

std::string formatWhole(chrono::sys_seconds seconds, std::string_view fraction) {
    // floor, not truncation, keeps instants before 1970 on the right day: -3600 s floors to day -1
    // with 82800 s, that is 23:00:00, left over, giving 1969-12-31T23:00:00Z.
    const auto days = chrono::floor<chrono::days>(seconds);
    const chrono::year_month_day date{days};
    const chrono::hh_mm_ss time{seconds - days};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return std::string(text) + std::string(fraction) + "Z";
}

// Reads exactly count decimal digits at offset; none when any is missing.
std::optional<int> digits(std::string_view text, std::size_t offset, std::size_t count) {
    if (offset + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::string formatISO8601(chrono::system_clock::time_point time) {
    return formatWhole(chrono::floor<chrono::seconds>(time), "");
}

std::string formatISO8601WithMilliseconds(chrono::system_clock::time_point time) {
    const auto seconds = chrono::floor<chrono::seconds>(time);
    // Because seconds was floored, time - seconds lies in [0, 1 s), so millis is 0 to 999 and the
    // fraction always has exactly three digits.
    const auto millis = chrono::duration_cast<chrono::milliseconds>(time - seconds).count();
    char fraction[24];
    std::snprintf(fraction, sizeof fraction, ".%03ld", static_cast<long>(millis));
    return formatWhole(seconds, fraction);
}

std::optional<chrono::system_clock::time_point> parseISO8601(std::string_view text) {
    // The fields sit at fixed offsets: year at 0, month at 5, day at 8, hour at 11, minute at 14,
    // second at 17. A text shorter than 19 characters fails here, so the separator checks below
    // never index past its end.
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const chrono::year_month_day date{chrono::year{*year}, chrono::month{static_cast<unsigned>(*month)},
                                      chrono::day{static_cast<unsigned>(*day)}};
    // ok() rejects dates such as February 30. A second of 60 is let through for a leap second and
    // simply carries into the next minute when added.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

    std::size_t offset = 19;
    chrono::nanoseconds fraction{0};
    if (offset < text.size() && text[offset] == '.') {
        std::size_t count = 0;
        long long nanos = 0;
        // Digits past the ninth are counted but not added, so the count check below rejects them.
        // For ".5", count is 1 and the value is scaled by 10^8 to 500000000 ns.
        for (++offset; offset < text.size() && text[offset] >= '0' && text[offset] <= '9'; ++offset, ++count)
            if (count < 9) nanos = nanos * 10 + (text[offset] - '0');
        if (count == 0 || count > 9) return std::nullopt;
        for (std::size_t i = count; i < 9; ++i) nanos *= 10;
        fraction = chrono::nanoseconds{nanos};
    }
    chrono::minutes zone{0};
    if (offset < text.size() && (text[offset] == 'Z' || text[offset] == 'z')) {
        ++offset;
    } else if (offset < text.size() && (text[offset] == '+' || text[offset] == '-')) {
        // The offset needs sign, two digits, a colon and two digits. The second digits call fails
        // when the text is too short, so the colon index that follows stays within the text.
        const auto zoneHours = digits(text, offset + 1, 2), zoneMinutes = digits(text, offset + 4, 2);
        if (!zoneHours || !zoneMinutes || offset + 3 >= text.size() || text[offset + 3] != ':') return std::nullopt;
        // The offset is subtracted below, so 12:00:00+02:00 parses as 10:00:00Z.
        zone = chrono::hours{*zoneHours} + chrono::minutes{*zoneMinutes};
        if (text[offset] == '-') zone = -zone;
        offset += 6;
    } else {
        return std::nullopt;
    }
    // Anything after the zone, even white space, makes the whole text invalid.
    if (offset != text.size()) return std::nullopt;
    // Whole seconds cannot overflow; the clock's nanoseconds reach only from 1677 to 2262, so a date
    // outside that range is refused rather than wrapped around.
    const chrono::sys_seconds instant =
        chrono::sys_days{date} + chrono::hours{*hour} + chrono::minutes{*minute} + chrono::seconds{*second} - zone;
    // Both bounds are whole seconds inside the clock's range. The latest is pulled back one second
    // so that adding a fraction of up to 999999999 ns cannot pass the maximum.
    constexpr auto earliest = chrono::ceil<chrono::seconds>(chrono::system_clock::time_point::min());
    constexpr auto latest = chrono::floor<chrono::seconds>(chrono::system_clock::time_point::max()) - chrono::seconds{1};
    if (instant < earliest || instant > latest) return std::nullopt;
    return chrono::time_point_cast<chrono::system_clock::duration>(instant) + fraction;
}

} // namespace zephrin
