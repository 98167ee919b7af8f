// The IPP printer-state-reasons keywords the bridge knows. Constants only; safe from any thread.
#pragma once

#include <string_view>

namespace zephrin::BridgePrinterReason {

// IPP printer-state-reasons keywords as exact lower-case texts. Several spellings of one problem
// are kept side by side: five for missing paper or media, two for a jam, and two for an open door
// or cover.
inline constexpr std::string_view connectingToDevice = "connecting-to-device";
inline constexpr std::string_view offline = "offline";
inline constexpr std::string_view offlineReport = "offline-report";
inline constexpr std::string_view printerUnreachable = "printer-unreachable";
inline constexpr std::string_view unreachable = "unreachable";
inline constexpr std::string_view mediaEmpty = "media-empty";
inline constexpr std::string_view mediaNeeded = "media-needed";
inline constexpr std::string_view paperEmpty = "paper-empty";
inline constexpr std::string_view paperOut = "paper-out";
inline constexpr std::string_view outOfPaper = "out-of-paper";
inline constexpr std::string_view mediaJam = "media-jam";
inline constexpr std::string_view paperJam = "paper-jam";
inline constexpr std::string_view doorOpen = "door-open";
inline constexpr std::string_view coverOpen = "cover-open";
inline constexpr std::string_view paused = "paused";
inline constexpr std::string_view printerStopped = "printer-stopped";
// The IPP keyword a printer reports when it has no state reasons at all, so it names no problem.
inline constexpr std::string_view none = "none";

} // namespace zephrin::BridgePrinterReason
