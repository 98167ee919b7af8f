// The installer: one window that installs the system for this user as soon as it opens.
#include <cstdio>

#include <QApplication>
#include <QIcon>

#include "ZephrinBridgeShared/BridgeResourceLocator.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinDodIzozudInstaller/InstallerCommand.hpp"
#include "ZephrinDodIzozudInstaller/InstallerWindowController.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlAlerts.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlLaunchAgentController.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlAppIcon.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

using namespace zephrin;

namespace {

// The name under which BridgeResourceLocator finds the resource bundle that holds the icon and the
// installer's scripts.
constexpr std::string_view bundleName = "ZephrinDodIzozud_ZephrinDodIzozudInstaller.bundle";

} // namespace

// Builds the configuration, icon and dependencies, then hands control to the window controller.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZephrinDodIzozudInstaller"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumeko助手"));

    const BridgeRuntimeDefaults& defaults = BridgeRuntimeDefaults::shared();
    const std::optional<std::filesystem::path> home = homeDirectory();
    MacControlConfiguration configuration;
    try {
        // A missing home folder is thrown into the same catch as configuration errors, so either
        // one ends the program with exit code 1 before any window appears.
        if (!home) throw ServiceDirectoriesError("no home folder");
        configuration = MacControlConfiguration::live(defaults, *home);
        // Locating the guide is inside the try, so a throw from it also stops the start.
        configuration.locateGuide(ResourceSearchContext::current());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ZephrinDodIzozudInstaller failed: %s\n", error.what());
        return 1;
    }
    const auto bundle = BridgeResourceLocator::bundleDirectory(bundleName, __FILE__);
    // The candidate paths are tried in the order listed.
    const auto appIcon = MacControlAppIcon::firstLoadable(bundle, {"assets/app-icon.png", "app-icon.png"});
    // The application icon is set only when one loaded; the controller still receives the optional
    // and falls back to its built-in icon.
    if (appIcon) QApplication::setWindowIcon(QIcon(*appIcon));

    // The controller lives on main's stack, so it outlives QApplication::exec and is destroyed
    // before application.
    InstallerWindowController controller(InstallerWindowDependencies{
        .installation = InstallerInstallation::live(configuration, defaults, *home, bundle,
                                                    QCoreApplication::applicationDirPath().toStdString()),
        .healthURL = configuration.defaultHealthURL,
        .guideURL = configuration.guideURL,
        .dataLoader = std::make_shared<MacControlNetworkDataLoader>(),
        .runScript = [](const std::string& path) { return InstallerCommand::run(path, {}); },
        .userSystemdRuns = [controller = MacControlLaunchAgentController(std::make_shared<MacControlProcessCommandRunner>(),
                                                                         std::make_shared<MacControlInMemoryEventRecorder>())] {
            // The launch agent controller is built once and captured by value, so every call
            // reuses the same command runner and recorder.
            return controller.userManagerRuns();
        },
        .guideOpener = MacControlGuideOpener(),
        .showError = [](const std::string& text) { MacControlAlerts::inform("Lumeko助手", text); },
        .confirmUninstall =
            [] {
                // The answer from ask decides whether the uninstall goes on.
                return MacControlAlerts::ask("卸载Lumeko助手？",
                                             "将移除后台服务、Lumeko助手、菜单栏入口和程序文件。日志与本机配对信息会保留，方便后续排查或重新安装。",
                                             "卸载", "取消");
            },
        .quit = [] { QApplication::quit(); },
        .appIcon = appIcon,
    });
    // show also schedules the automatic install.
    controller.show();
    // Runs until the controller's quit callback, or the user, ends the event loop.
    return QApplication::exec();
}
