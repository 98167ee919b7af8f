// The collaborators and timings of the control window's view model. Tests build their own: a stub
// service behind the client, a fake systemctl behind the controller, recorded alerts and short delays.
// A plain value.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlLocalControlAPIClienting.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlLaunchAgentController.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlDesktopEffects.hpp"

namespace zephrin {

struct ControlViewModelTiming {
    std::chrono::milliseconds refreshInterval{10000};
    // While the service is shown stopped, its health is still read this often (without the checking
    // texts), so a service started elsewhere shows up as running.
    std::chrono::milliseconds stoppedCheckInterval{30000};
    std::chrono::milliseconds startMessageInterval{5000};
    std::chrono::milliseconds startSettleDelay{12000};
    std::chrono::milliseconds stopSettleDelay{1000};
    std::chrono::milliseconds firstFollowUpRefresh{2000};
    std::chrono::milliseconds secondFollowUpRefresh{14000};
    double printerStatusCheckingTimeoutSeconds = 60;
};

struct ControlViewModelDependencies {
    std::shared_ptr<const MacControlLocalControlAPIClienting> localControlClient;
    MacControlLaunchAgentController launchAgentController;
    MacControlGuideOpener guideOpener;
    // The constants of the app: service label, unit file, printer limit, guide address, version.
    MacControlConfiguration configuration;
    // Shows a modal alert titled "Lumeko助手" with the message and the one button "知道了".
    std::function<void(const std::string& message)> showError;
    // Asks whether to stop the service while photos are printing; true goes on with the stop.
    std::function<bool()> confirmStopWhilePrinting;
    WallClock now = systemWallClock();
    ControlViewModelTiming timing{};
};

} // namespace zephrin
