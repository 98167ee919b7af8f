/*
 * Builds the tray model's test dependencies and helpers. The fixture's constructor writes a unit
 * file and installs a fake systemctl. makeDependencies wires a local control client built from the
 * stub service's configuration, and sends clipboard expiries, error alerts and stop confirmations
 * into fixture fields that tests inspect. The remaining helpers answer the stub as a healthy
 * service, wait for a model to read it, wait for one health refresh, and read back the debug log.
 * serveHealthy has to run before a model is made if its first reads are to see a healthy service,
 * and makeHealthyModel keeps that order.
 */
#include "MenuTestSupport.hpp"

#include "ZephrinMacControlSurface/InputAdapter/LocalControlAPIClient.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlClipboardPasteboard.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

namespace zephrin::testing {

// Starts from the default timing and overrides only two fields.
BridgeMenuModelTiming shortMenuTiming() {
    BridgeMenuModelTiming timing;
    timing.refreshInterval = std::chrono::hours(1);   // the poll stays out of the way unless a test asks for it
    // A short settle delay keeps tests that run menu actions quick.
    timing.actionSettleDelay = std::chrono::milliseconds(30);
    return timing;
}

MenuModelFixture::MenuModelFixture() {
    // The file only needs to exist with a [Service] section, because its path becomes the launch
    // agent entry in makeDependencies.
    unitFile = directory.write("org.zephrin.test.service", "[Service]\n");
    addFakeSystemctl(programs);
}

// Each call builds a fresh set of dependencies and moves the unit file and control panel paths
// into the temporary folder. The client and the launch agent controller share one in-memory
// recorder.
BridgeMenuModelDependencies MenuModelFixture::makeDependencies(BridgeMenuModelTiming timing) {
    MacControlConfiguration configuration = stub.configuration();
    configuration.launchAgentPlistURL = unitFile;
    configuration.controlPanelAppURL = directory.path() / "lib" / "ZephrinDodIzozudControl";
    const auto recorder = std::make_shared<MacControlInMemoryEventRecorder>();
    return BridgeMenuModelDependencies{
        .localControlClient = std::make_shared<LocalControlAPIClient>(configuration, nullptr, recorder),
        .pasteboardWriter = MacControlPasteboardWriter(std::make_shared<MacControlClipboardPasteboard>(),
                                                       [this](std::chrono::milliseconds delay, std::function<void()> callback) {
                                                           // No timer is started: the delay and the callback
                                                           // are stored, so a test decides when, or whether,
                                                           // the clipboard expiry runs.
                                                           expiries.emplace_back(delay, std::move(callback));
                                                       }),
        .launchAgentController = MacControlLaunchAgentController(std::make_shared<MacControlProcessCommandRunner>(), recorder),
        .guideOpener = MacControlGuideOpener(),
        .appOpener = MacControlAppOpener([](std::string_view) { return std::optional<std::string>(); }),
        .logger = MacControlFileLogger("menu-app.debug.log", directory.path() / "state"),
        .configuration = configuration,
        .showError = [this](const std::string& message) { alerts.push_back(message); },
        .confirmStop =
            [this] {
                // Counts each request for confirmation and answers with confirmAnswer, so a test
                // refuses a stop by setting it to false beforehand.
                ++confirmations;
                return confirmAnswer;
            },
        .timing = timing,
    };
}

// Registers the three GET routes the model reads, all with status 200.
void MenuModelFixture::serveHealthy() {
    stub.answer("GET", "/health", {200, healthyReply});
    stub.answer("GET", "/local-control/printers", {200, twoPrintersReply});
    stub.answer("GET", "/local-control/pairing/status", {200, QByteArray::fromStdString(pairingState(true, false))});
}

std::unique_ptr<BridgeMenuModel> MenuModelFixture::makeHealthyModel() {
    serveHealthy();
    auto model = makeModel();
    // A timeout is only recorded as a failure by EXPECT_TRUE, and the model is still returned to
    // the caller.
    const bool read = waitFor([&] { return model->queues().size() == 2 && model->pairingState() && !model->isPairingBusy(); });
    EXPECT_TRUE(read);
    return model;
}

void MenuModelFixture::refreshAndWait(BridgeMenuModel& model) {
    bool done = false;
    // The callback runs on the event loop that waitFor spins. ASSERT_TRUE returns only from this
    // helper, so the calling test carries on after a failure.
    model.refreshHealth([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
}

std::vector<std::string> MenuModelFixture::logMessages() const {
    std::vector<std::string> messages;
    // Drops everything up to and including the first "] ", so a line like "[prefix] started"
    // yields "started".
    for (const std::string& line : readLines(directory.path() / "state" / "menu-app.debug.log"))
        messages.push_back(line.substr(line.find("] ") + 2));
    return messages;
}

} // namespace zephrin::testing
