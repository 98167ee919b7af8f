// The tray app: a tray icon whose menu follows the bridge service. Without a system tray to show it
// in, it records why in its debug log and ends with status 0, so its unit does not restart it.
#include <cstdio>

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>

#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinDodIzozudMenu/MenuComposition.hpp"
#include "ZephrinDodIzozudMenu/MenuHelpPresenter.hpp"
#include "ZephrinDodIzozudMenu/ZephrinDodIzozudMenuApp.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"

using namespace zephrin;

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
        logDirectory = ServiceDirectories::resolve().logDirectory;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ZephrinDodIzozudMenu failed: %s\n", error.what());
        return 1;
    }
    MacControlFileLogger logger = MenuComposition::logger(logDirectory);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logger.record("no system tray is available: the tray app ends");
        std::fprintf(stderr, "ZephrinDodIzozudMenu: no system tray is available\n");
        return 0;
    }

    const auto bundle = MenuComposition::resourceBundle();
    if (const auto icon = MenuHelpPresenter::bundledAppIcon(bundle)) QApplication::setWindowIcon(QIcon(*icon));
    const auto recorder = std::make_shared<MacControlInMemoryEventRecorder>();
    ZephrinDodIzozudMenuApp app(MenuComposition::liveDependencies(configuration, recorder, std::move(logger)), bundle,
                                [] { QApplication::quit(); });
    app.show();
    return QApplication::exec();
}
