/*
 * Builds the tray app's production collaborators. It finds the resource bundle, names the debug
 * log file inside a given folder, and fills BridgeMenuModelDependencies with the live parts: the
 * loopback client, the systemctl controller over a process runner, the clipboard writer, the guide
 * and app openers, the logger, the configuration and two alert callbacks.
 */
#include "ZephrinDodIzozudMenu/MenuComposition.hpp"

#include "ZephrinBridgeShared/BridgeResourceLocator.hpp"
#include "ZephrinMacControlSurface/InputAdapter/LocalControlAPIClient.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlAlerts.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlClipboardPasteboard.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

namespace zephrin::MenuComposition {

std::optional<std::filesystem::path> resourceBundle() { return BridgeResourceLocator::bundleDirectory(bundleName, __FILE__); }

MacControlFileLogger logger(const std::filesystem::path& logDirectory) { return MacControlFileLogger(logFileName, logDirectory); }

// The one recorder goes to both the loopback client and the launch agent controller, so both
// record into the same place. The logger is moved in, not copied. Timing is left out, so its
// defaults apply: a 10-second poll and a 1.2-second settle delay.
BridgeMenuModelDependencies liveDependencies(const MacControlConfiguration& configuration,
                                             std::shared_ptr<MacControlEventRecording> recorder, MacControlFileLogger logger) {
    return BridgeMenuModelDependencies{
        .localControlClient = std::make_shared<LocalControlAPIClient>(configuration, nullptr, recorder),
        .pasteboardWriter = MacControlPasteboardWriter(std::make_shared<MacControlClipboardPasteboard>()),
        .launchAgentController = MacControlLaunchAgentController(std::make_shared<MacControlProcessCommandRunner>(), recorder),
        .guideOpener = MacControlGuideOpener(),
        .appOpener = MacControlAppOpener(),
        .logger = std::move(logger),
        .configuration = configuration,
        .showError = [](const std::string& message) { MacControlAlerts::inform("Lumeko助手", message); },
        .confirmStop =
            [] {
                // The answer of ask is returned unchanged; only true lets the stop go on.
                return MacControlAlerts::ask("停止服务？", "停止后，iPhone 将暂时找不到通过 Mac 连接的非 AirPrint 打印机。", "停止服务", "取消");
            },
    };
}

} // namespace zephrin::MenuComposition
