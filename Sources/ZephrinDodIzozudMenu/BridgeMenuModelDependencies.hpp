// The collaborators and timings of the tray app's model. Tests build their own: a stub service behind
// the client, a fake systemctl behind the controller, a fake clipboard, recorded alerts and short
// delays. A plain value.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlLocalControlAPIClienting.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlLaunchAgentController.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlDesktopEffects.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlFileLogger.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlPasteboardWriter.hpp"

namespace zephrin {

struct BridgeMenuModelTiming {
    std::chrono::milliseconds refreshInterval{10000};
    // How long a successful stop waits before it is shown, so the unit has settled.
    std::chrono::milliseconds actionSettleDelay{1200};
};

struct BridgeMenuModelDependencies {
    std::shared_ptr<const MacControlLocalControlAPIClienting> localControlClient;
    MacControlPasteboardWriter pasteboardWriter;
    MacControlLaunchAgentController launchAgentController;
    MacControlGuideOpener guideOpener;
    MacControlAppOpener appOpener;
    MacControlFileLogger logger;
    // The service's unit file, the installed control program and the guide address.
    MacControlConfiguration configuration;
    // A modal alert titled "Lumeko助手" with the message and the one button "知道了".
    std::function<void(const std::string& message)> showError;
    // Asks "停止服务？"; true goes on with the stop.
    std::function<bool()> confirmStop;
    BridgeMenuModelTiming timing{};
};

} // namespace zephrin
