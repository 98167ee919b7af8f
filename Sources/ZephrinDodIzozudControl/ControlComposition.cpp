/*
 * Builds the production dependency structs for the control view model and the Help-menu shell from
 * one MacControlConfiguration. All alerts go through the MacControlAlerts inform and ask helpers.
 */
#include "ZephrinDodIzozudControl/ControlComposition.hpp"

#include <QCoreApplication>

#include "ZephrinBridgeShared/BridgeResourceLocator.hpp"
#include "ZephrinMacControlSurface/InputAdapter/LocalControlAPIClient.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlAlerts.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

namespace zephrin::ControlComposition {

using MacControlAlerts::ask;
using MacControlAlerts::inform;

// __FILE__ gives the locator this source file's path alongside the bundle name.
std::optional<std::filesystem::path> resourceBundle() { return BridgeResourceLocator::bundleDirectory(bundleName, __FILE__); }

ControlViewModelDependencies liveDependencies(const MacControlConfiguration& configuration,
                                              std::shared_ptr<MacControlEventRecording> recorder) {
    const auto runner = std::make_shared<MacControlProcessCommandRunner>();
    // The same recorder goes to both the loopback client and the launch-agent controller. The
    // controller runs its commands through the process runner made above.
    return ControlViewModelDependencies{
        .localControlClient = std::make_shared<LocalControlAPIClient>(configuration, nullptr, recorder),
        .launchAgentController = MacControlLaunchAgentController(runner, recorder),
        .guideOpener = MacControlGuideOpener(),
        .configuration = configuration,
        .showError = [](const std::string& message) { inform("Lumeko助手", message); },
        .confirmStopWhilePrinting =
            [] {
                // The four-argument ask takes a title, a text, a confirm button and a cancel
                // button. Its result decides stopService: only a true lets the stop go ahead, and
                // anything else leaves the service running.
                return ask("还有照片正在打印",
                           "关闭助手后，手机将暂时不能通过这台 Mac 继续打印，正在打印的照片也可能中断。确定要关闭吗？", "关闭助手",
                           "继续保持开启");
            },
    };
}

ControlAppShellDependencies liveShellDependencies(const MacControlConfiguration& configuration) {
    // The shell's ask fixes the cancel button text, turning the four-argument alert into the
    // three-argument callback the shell expects. Quit ends the Qt event loop, and the shell calls
    // it only after a successful uninstall.
    return ControlAppShellDependencies{
        .version = configuration.bridgeVersion,
        .uninstallRunner = MacControlUninstallRunner(configuration, std::make_shared<MacControlProcessCommandRunner>()),
        .inform = inform,
        .ask = [](const std::string& title, const std::string& text, const std::string& confirm) { return ask(title, text, confirm, "取消"); },
        .quit = [] { QCoreApplication::quit(); },
    };
}

} // namespace zephrin::ControlComposition
