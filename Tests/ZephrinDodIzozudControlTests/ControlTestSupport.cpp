/*
 * Builds the control view model for tests. It uses a timing profile with short delays and
 * hour-long periodic timers, and a fixture that writes a unit file, installs a fake systemctl and
 * wires the model to the loopback stub's configuration. makeModel relies on the constructor having
 * set unitFile, because the configuration's launch-agent path points at it.
 */
#include "ControlTestSupport.hpp"

namespace zephrin::testing {

ControlViewModelTiming shortTiming() {
    ControlViewModelTiming timing;
    // The periodic timers stay out of the way unless a test asks for them.
    timing.refreshInterval = std::chrono::hours(1);
    timing.stoppedCheckInterval = std::chrono::hours(1);
    // Start, stop and follow-up delays are tens of milliseconds, so whole start and stop sequences
    // finish well inside one wait; the second follow-up comes after the first, at 60 ms against 20
    // ms.
    timing.startMessageInterval = std::chrono::milliseconds(30);
    timing.startSettleDelay = std::chrono::milliseconds(150);
    timing.stopSettleDelay = std::chrono::milliseconds(20);
    timing.firstFollowUpRefresh = std::chrono::milliseconds(20);
    timing.secondFollowUpRefresh = std::chrono::milliseconds(60);
    return timing;
}

ControlViewModelFixture::ControlViewModelFixture() {
    ensureApplication();
    // The unit file only has to exist; some tests delete it to reach the missing-configuration
    // path.
    unitFile = directory.write("org.zephrin.test.service", "[Service]\n");
    // The fake systemctl answers as configured per test through answerSystemctl and logs each call
    // for systemctlCalls.
    addFakeSystemctl(programs);
}

std::unique_ptr<ControlViewModel> ControlViewModelFixture::makeModel(ControlViewModelTiming timing,
                                                                     std::shared_ptr<const MacControlCommandRunning> runner) {
    MacControlConfiguration configuration = stub.configuration();
    configuration.launchAgentPlistURL = unitFile;
    // A null runner becomes the real process runner, which reaches the fake systemctl; tests can
    // pass their own runner to script failures instead.
    if (!runner) runner = std::make_shared<MacControlProcessCommandRunner>();
    ControlViewModelDependencies dependencies{
        .localControlClient = std::make_shared<LocalControlAPIClient>(configuration, nullptr, recorder),
        .launchAgentController = MacControlLaunchAgentController(runner, recorder),
        .guideOpener = MacControlGuideOpener(),
        .configuration = configuration,
        .showError = [this](const std::string& message) { alerts.push_back(message); },
        .confirmStopWhilePrinting = [] { return true; },
        .now = systemWallClock(),
        .timing = timing,
    };
    return std::make_unique<ControlViewModel>(std::move(dependencies));
}

void ControlViewModelFixture::serveHealthy() {
    stub.answer("GET", "/health", {200, healthyReply});
    stub.answer("GET", "/local-control/printers", {200, twoPrintersReply});
    // Pairing answers with the state built by pairingState(true, false).
    stub.answer("GET", "/local-control/pairing/status", {200, QByteArray::fromStdString(pairingState(true, false))});
}

} // namespace zephrin::testing
