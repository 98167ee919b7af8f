// Waiting for a system tray host: a desktop panel may register its tray a few seconds after the
// session has started the tray app. Runs the event loop while it waits, since the host's arrival is
// learnt from window-system events; call it on the GUI thread of a QApplication. Never throws.
#pragma once

#include <chrono>
#include <functional>

namespace zephrin::SystemTrayWait {

inline constexpr std::chrono::seconds defaultLimit{60};

// True as soon as available() holds, asked every interval; false when limit passes without it.
bool waitForSystemTray(std::chrono::milliseconds limit, std::chrono::milliseconds interval, const std::function<bool()>& available);

// The same over QSystemTrayIcon::isSystemTrayAvailable, asked every 250 ms.
bool waitForSystemTray(std::chrono::milliseconds limit);

} // namespace zephrin::SystemTrayWait
