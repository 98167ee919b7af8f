/*
 * Polls a tray-availability test and runs a short nested event loop between tests, so
 * window-system events keep arriving while it waits.
 */
#include "ZephrinDodIzozudMenu/SystemTrayWait.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTimer>

namespace zephrin::SystemTrayWait {

bool waitForSystemTray(std::chrono::milliseconds limit, std::chrono::milliseconds interval, const std::function<bool()>& available) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!available()) {
        // The limit is checked only after a failed test, so a limit of 0 still asks once: true
        // when the tray is already there, else false.
        if (elapsed.elapsed() >= limit.count()) return false;
        QEventLoop loop;
        QTimer::singleShot(interval, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool waitForSystemTray(std::chrono::milliseconds limit) {
    return waitForSystemTray(limit, std::chrono::milliseconds(250), [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

} // namespace zephrin::SystemTrayWait
