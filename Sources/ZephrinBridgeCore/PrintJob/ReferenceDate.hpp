// Dates as stored in the bridge's JSON files: a number of seconds, with fraction, since
// 2001-01-01 00:00:00 UTC. Stateless; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string_view>

namespace zephrin {

// 2001-01-01 00:00:00 UTC.
inline constexpr std::chrono::sys_seconds referenceDate{std::chrono::seconds{978'307'200}};

// Seconds from the reference date to time; negative before it.
double secondsSinceReferenceDate(std::chrono::system_clock::time_point time);

// The time that many seconds after the reference date, to the microsecond; none for a value that
// is not finite or lies outside the clock's range.
std::optional<std::chrono::system_clock::time_point> dateFromSecondsSinceReferenceDate(double seconds);

// The date of a JSON number of seconds since the reference date; throws JSONDecodingError naming key
// when the value is no number or the date lies outside the clock's range.
std::chrono::system_clock::time_point decodeSecondsSinceReferenceDate(const nlohmann::json& value, std::string_view key);

} // namespace zephrin
