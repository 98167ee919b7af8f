/*
 * Dispatches each MacControlCommand to one of two back ends and reduces every outcome to a
 * MacControlCommandResult. Service start and stop run the launch agent controller through
 * runInBackground. Printer and pairing commands call the loopback client, and its API errors are
 * wrapped into exception pointers. Only pairing commands carry a pairing state on success; the
 * rest succeed with an empty optional.
 */
#include "ZephrinMacControlSurface/CoreModule/MacControlCommandRouter.hpp"

#include <utility>

#include "ZephrinMacControlSurface/Support/MacControlBackgroundWork.hpp"

namespace zephrin {
namespace {

using Completion = std::function<void(MacControlCommandResult)>;

// Wraps an API error as an exception pointer so that API failures and service failures share one
// error type.
MacControlCommandResult failure(const MacControlAPIError& error) { return std::make_exception_ptr(error); }

MacControlAPICompletion<MacControlPairingState> pairingCompletion(Completion completion) {
    return [completion = std::move(completion)](MacControlAPIResult<MacControlPairingState> result) {
        if (result.hasValue()) completion(std::optional<MacControlPairingState>(result.value()));
        else completion(failure(result.error()));
    };
}

void runServiceCommand(std::function<void()> work, Completion completion) {
    // A non-null exception pointer is passed on as the failure; a null one becomes success with no
    // pairing state.
    runInBackground(std::move(work), [completion = std::move(completion)](std::exception_ptr error) {
        if (error) completion(error);
        else completion(std::optional<MacControlPairingState>());
    });
}

} // namespace

MacControlCommandRouter::MacControlCommandRouter(std::shared_ptr<const MacControlLocalControlAPIClienting> apiClient,
                                                 MacControlLaunchAgentController launchAgentController,
                                                 MacControlConfiguration configuration)
    : apiClient_(std::move(apiClient)), launchAgentController_(std::move(launchAgentController)),
      configuration_(std::move(configuration)) {}

void MacControlCommandRouter::execute(const MacControlCommand& command, std::function<void(MacControlCommandResult)> completion) const {
    using Kind = MacControlCommand::Kind;
    switch (command.kind) {
    case Kind::startService:
        // Copies of the controller and configuration are captured, so the background work never
        // reads the router's own members.
        runServiceCommand([controller = launchAgentController_, configuration = configuration_] {
            // Restarts using the label and unit file from the configuration, and passes the
            // Chinese text as its message argument.
            controller.restart(configuration.bridgeLabel, configuration.launchAgentPlistURL, "没有找到启动配置，请重新运行安装器。");
        }, std::move(completion));
        return;
    case Kind::stopService:
        runServiceCommand([controller = launchAgentController_, unit = configuration_.launchAgentPlistURL] { controller.stop(unit, true); },
                          std::move(completion));
        return;
    case Kind::rescanPrinters:
        // The refreshed printer list is dropped, so a successful rescan carries no pairing state.
        apiClient_->refreshLocalPrinters([completion = std::move(completion)](MacControlAPIResult<MacControlPrinterList> result) {
            if (result.hasValue()) completion(std::optional<MacControlPairingState>());
            else completion(failure(result.error()));
        });
        return;
    // Each pairing command hands back the service's new pairing state through pairingCompletion.
    case Kind::refreshPairingCode: apiClient_->refreshPairingCode(pairingCompletion(std::move(completion))); return;
    case Kind::enablePairing: apiClient_->setPairingAllowed(true, pairingCompletion(std::move(completion))); return;
    case Kind::disablePairing: apiClient_->setPairingAllowed(false, pairingCompletion(std::move(completion))); return;
    case Kind::removePairedDevice: apiClient_->removePairedDevice(command.deviceID, pairingCompletion(std::move(completion))); return;
    case Kind::removeAllPairedDevices: apiClient_->removeAllPairedDevices(pairingCompletion(std::move(completion))); return;
    }
}

} // namespace zephrin
