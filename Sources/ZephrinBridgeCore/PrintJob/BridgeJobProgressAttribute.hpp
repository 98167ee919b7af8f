// The IPP job attribute names of progress, and the job-state texts that progress reading and queue
// state parsing recognise. Constants only; safe from any thread.
#pragma once

#include <string_view>

namespace zephrin {

namespace BridgeJobProgressAttribute {
// Total impressions (printed page sides).
inline constexpr std::string_view impressions = "job-impressions";
inline constexpr std::string_view impressionsCompleted = "job-impressions-completed";
// Total media sheets.
inline constexpr std::string_view mediaSheets = "job-media-sheets";
inline constexpr std::string_view mediaSheetsCompleted = "job-media-sheets-completed";
// Not read: its figures are not counts of the job's pages.
inline constexpr std::string_view mediaProgress = "job-media-progress";
} // namespace BridgeJobProgressAttribute

namespace BridgeJobStateValue {
// The state in which progress is final.
inline constexpr std::string_view completed = "completed";
inline constexpr std::string_view printing = "printing";
} // namespace BridgeJobStateValue

} // namespace zephrin
