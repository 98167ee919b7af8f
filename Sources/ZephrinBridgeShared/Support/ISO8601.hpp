// Internet date-time texts (ISO 8601, UTC): "2026-12-13T10:00:00Z", optionally with fractional
// seconds. Stateless; safe from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

// The time in UTC, whole seconds: "YYYY-MM-DDTHH:MM:SSZ" (the fraction is dropped, not rounded).
std::string formatISO8601(std::chrono::system_clock::time_point time);

// The time in UTC with milliseconds: "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string formatISO8601WithMilliseconds(std::chrono::system_clock::time_point time);

// Parses "YYYY-MM-DDTHH:MM:SS", an optional fraction of up to nine digits, then "Z" or an offset
// "+HH:MM"/"-HH:MM"; none for any other text, an impossible date, or a date the clock cannot hold
// (before 1678 or after 2261).
std::optional<std::chrono::system_clock::time_point> parseISO8601(std::string_view text);

} // namespace zephrin
