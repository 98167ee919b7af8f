#include "ControlTestSupport.hpp"

#include <algorithm>

namespace zephrin::testing {

std::string pairingState(bool allowed, bool loaded) {
    std::string text = pairingReply;
    const std::string devices = loaded ? R"({"device_id":"phone-1","device_name":"小明的手机","client_address":"127.0.0.1","paired_at":"a","last_seen_at":"2026-01-01T08:00:00Z"},
        {"device_id":"phone-2","device_name":"Tablet","client_address":"127.0.0.1","paired_at":"a","last_seen_at":""})" : "";
    text.replace(text.find("%s"), 2, loaded ? "true" : "false");
    text.replace(text.find("%s"), 2, devices);
    if (!allowed) text.replace(text.find("\"pairing_allowed\":true"), 22, "\"pairing_allowed\":false");
    return text;
}

ControlViewModelTiming shortTiming() {
    ControlViewModelTiming timing;
    // The periodic timers stay out of the way unless a test asks for them.
    timing.refreshInterval = std::chrono::hours(1);
    timing.stoppedCheckInterval = std::chrono::hours(1);
    timing.startMessageInterval = std::chrono::milliseconds(30);
    timing.startSettleDelay = std::chrono::milliseconds(150);
    timing.stopSettleDelay = std::chrono::milliseconds(20);
    timing.firstFollowUpRefresh = std::chrono::milliseconds(20);
    timing.secondFollowUpRefresh = std::chrono::milliseconds(60);
    return timing;
}

ControlViewModelFixture::ControlViewModelFixture() {
    ensureApplication();
    unitFile = directory.write("org.zephrin.test.service", "[Service]\n");
    addFakeSystemctl(programs);
}

std::unique_ptr<ControlViewModel> ControlViewModelFixture::makeModel(ControlViewModelTiming timing,
                                                                     std::shared_ptr<const MacControlCommandRunning> runner) {
    MacControlConfiguration configuration = stub.configuration();
    configuration.launchAgentPlistURL = unitFile;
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
    stub.answer("GET", "/local-control/pairing/status", {200, QByteArray::fromStdString(pairingState(true, false))});
}

std::size_t ControlViewModelFixture::requestCount(const std::string& method, const std::string& path) const {
    return static_cast<std::size_t>(std::count_if(stub.requests().begin(), stub.requests().end(), [&](const StubService::Request& request) {
        return request.method == method && request.target.substr(0, request.target.find('?')) == path;
    }));
}

} // namespace zephrin::testing
