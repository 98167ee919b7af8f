// Runs any control action of the companion apps from one entry: the service commands go to the
// launch agent controller (on a pool thread), the printer and pairing commands to the loopback
// client. Use from a thread with a Qt event loop; the completion runs there.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "ZephrinMacControlSurface/Contracts/MacControlCommand.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlLocalControlAPIClienting.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlLaunchAgentController.hpp"

namespace zephrin {

using MacControlCommandResult = MacControlResult<std::optional<MacControlPairingState>, std::exception_ptr>;

class MacControlCommandRouter {
public:
    MacControlCommandRouter(std::shared_ptr<const MacControlLocalControlAPIClienting> apiClient,
                            MacControlLaunchAgentController launchAgentController, MacControlConfiguration configuration);

    // Calls completion once with the pairing state of a pairing command (none for the others), or the
    // error of the operation it called.
    void execute(const MacControlCommand& command, std::function<void(MacControlCommandResult)> completion) const;

private:
    std::shared_ptr<const MacControlLocalControlAPIClienting> apiClient_;
    MacControlLaunchAgentController launchAgentController_;
    MacControlConfiguration configuration_;
};

} // namespace zephrin
