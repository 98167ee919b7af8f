// The tray app: a tray icon whose menu follows the bridge service. It waits up to a minute for a
// system tray host (a panel may register its tray after the session has started this program); when
// none comes, it records why in its debug log and ends with status 1, so its unit starts it again a
// little later, as often as the unit's start limit allows. ZEPHRIN_MENU_TRAY_WAIT_SECONDS, when set
// to a number of seconds (0 to 600), replaces the minute.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QApplication>
#include <QIcon>

#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinDodIzozudMenu/MenuComposition.hpp"
#include "ZephrinDodIzozudMenu/MenuHelpPresenter.hpp"
#include "ZephrinDodIzozudMenu/SystemTrayWait.hpp"
#include "ZephrinDodIzozudMenu/ZephrinDodIzozudMenuApp.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"

using namespace zephrin;

namespace {

// How long to wait for a tray host: the environment's number of seconds when it holds one.
std::chrono::seconds trayWaitLimit() {
    const char* text = std::getenv("ZEPHRIN_MENU_TRAY_WAIT_SECONDS");
    if (!text) return SystemTrayWait::defaultLimit;
    const std::string_view value(text);
    int seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc() || end != value.data() + value.size() || seconds < 0 || seconds > 600) return SystemTrayWait::defaultLimit;
    return std::chrono::seconds(seconds);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZephrinDodIzozudMenu"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumeko菜单栏"));
    // Closing an alert must not end a program that has no window.
    QApplication::setQuitOnLastWindowClosed(false);

    const BridgeRuntimeDefaults& defaults = BridgeRuntimeDefaults::shared();
    const std::optional<std::filesystem::path> home = homeDirectory();
    MacControlConfiguration configuration;
    std::filesystem::path logDirectory;
    try {
        if (!home) throw ServiceDirectoriesError("no home folder");
        configuration = MacControlConfiguration::live(defaults, *home);
        configuration.locateGuide(ResourceSearchContext::current());
        logDirectory = ServiceDirectories::resolve().logDirectory;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ZephrinDodIzozudMenu failed: %s\n", error.what());
        return 1;
    }
    MacControlFileLogger logger = MenuComposition::logger(logDirectory);
    const std::chrono::seconds limit = trayWaitLimit();
    if (!SystemTrayWait::waitForSystemTray(limit)) {
        const std::string message = "no system tray became available within " + std::to_string(limit.count()) + " s: the tray app ends";
        logger.record(message);
        std::fprintf(stderr, "ZephrinDodIzozudMenu: %s\n", message.c_str());
        return 1;
    }

    const auto bundle = MenuComposition::resourceBundle();
    if (const auto icon = MenuHelpPresenter::bundledAppIcon(bundle)) QApplication::setWindowIcon(QIcon(*icon));
    const auto recorder = std::make_shared<MacControlInMemoryEventRecorder>();
    ZephrinDodIzozudMenuApp app(MenuComposition::liveDependencies(configuration, recorder, std::move(logger)), bundle,
                                [] { QApplication::quit(); });
    app.show();
    return QApplication::exec();
}
