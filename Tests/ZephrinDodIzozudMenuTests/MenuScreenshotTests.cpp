#include <cstdio>

#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include "MenuTestSupport.hpp"
#include "ZephrinDodIzozudMenu/ZephrinDodIzozudMenuApp.hpp"

namespace zephrin {
namespace {

class MenuScreenshot : public testing::MenuModelFixture {
protected:
    void settle() const { testing::runEventLoopFor(std::chrono::milliseconds(500)); }
};

// The running service's menu: in the tray host's panel when a tray host runs on the display (the
// screenshot script starts one when it can), and always on its own.
TEST_F(MenuScreenshot, TheRunningServicesMenu) {
    if (qEnvironmentVariableIsEmpty("ZEPHRIN_SCREENSHOT_DIR")) GTEST_SKIP() << "screenshots are rendered by render-screenshots.sh";
    serveHealthy();
    ZephrinDodIzozudMenuApp app(makeDependencies(), std::filesystem::path(ZEPHRIN_MENU_RESOURCES_DIR), [] {});
    ASSERT_TRUE(waitFor([&] { return app.model().queues().size() == 2 && app.model().pairingState() && !app.model().isPairingBusy(); }));
    app.model().copyPairingCode();
    QMenu* menu = app.content().menu();

    const bool trayRuns = testing::runEventLoopUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(5));
    if (trayRuns) {
        app.show();
        ASSERT_TRUE(waitFor([&] { return app.trayIcon().geometry().isValid() && !app.trayIcon().geometry().isEmpty(); }));
        settle();
        const QRect icon = app.trayIcon().geometry();
        const QSize size = menu->sizeHint();
        menu->popup(QPoint(std::max(0, icon.right() - size.width()), icon.bottom() + 2));
        settle();
        const QRect shown = menu->geometry().united(icon).adjusted(-24, -8, 24, 24);
        testing::saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(shown), "menu-in-tray");
        menu->hide();
    } else {
        std::fprintf(stderr, "no system tray host on this display: the menu is rendered on its own\n");
    }
    menu->popup(QPoint(40, 40));
    settle();
    testing::saveScreenshot(menu->grab().toImage(), "menu");
    menu->hide();
}

// The menu while the service is stopped: the state line, why it cannot be reached, and the pairing
// line saying the same, with the rescan item that starts it again.
TEST_F(MenuScreenshot, TheStoppedServicesMenu) {
    if (qEnvironmentVariableIsEmpty("ZEPHRIN_SCREENSHOT_DIR")) GTEST_SKIP() << "screenshots are rendered by render-screenshots.sh";
    stub.stop();
    ZephrinDodIzozudMenuApp app(makeDependencies(), std::filesystem::path(ZEPHRIN_MENU_RESOURCES_DIR), [] {});
    ASSERT_TRUE(waitFor([&] { return app.model().title() == "Lumeko助手未运行" && app.model().pairingError(); }));
    QMenu* menu = app.content().menu();
    settle();
    menu->popup(QPoint(40, 40));
    settle();
    testing::saveScreenshot(menu->grab().toImage(), "menu-service-stopped");
    menu->hide();
}

} // namespace
} // namespace zephrin
