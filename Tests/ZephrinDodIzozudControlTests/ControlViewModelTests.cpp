/*
 * Drives ControlViewModel end to end against the stub HTTP service and the fake systemctl, pumping
 * the Qt event loop until each asynchronous result lands. Each test sets up its answers
 * (serveHealthy, stub.answer, answerSystemctl) before building the model, because construction
 * starts the first refresh at once. Assertions read the model's getters, the stub's recorded
 * requests and the systemctl calls logged by the fake program, so they check both what the window
 * shows and what was sent.
 */
#include "ControlTestSupport.hpp"

#include "ZephrinMacControlSurface/Contracts/MacControlCommandError.hpp"

namespace zephrin {
namespace {

using testing::ControlViewModelFixture;

class ControlViewModelTest : public ControlViewModelFixture {};

TEST_F(ControlViewModelTest, AStoppedServiceShowsCheckingThenStoppedAndPollingPauses) {
    // Exit status 3 from is-active is systemd's "inactive" answer.
    testing::answerSystemctl(programs, "is-active", 3);
    auto model = makeModel();
    // The first refresh shows the checking texts at once.
    EXPECT_EQ(model->serviceState(), MacControlServiceState::checking);
    EXPECT_EQ(model->serviceDetail(), "请稍候…");
    ASSERT_TRUE(waitFor([&] { return model->serviceState() == MacControlServiceState::offline; }));
    EXPECT_EQ(model->serviceTitle(), "Lumeko助手已关闭");
    EXPECT_FALSE(model->serviceSwitchIsOn());
    EXPECT_EQ(model->statusPillText().toStdString(), "离线");
    EXPECT_EQ(model->version(), "9.9.9");   // the installed version, though no service has reported one
    EXPECT_TRUE(model->banner());   // the stub answers 404: an unexpected status
    // A stopped unit gets exactly one is-active check and no other systemctl command.
    EXPECT_EQ(testing::systemctlCalls(programs), std::vector<std::string>{"--user is-active --quiet org.zephrin.test.service"});
    const std::size_t healthRequests = requestCount("GET", "/health");
    // Once the service is known to be stopped, a refresh sends no health request; polling is
    // paused.
    model->refresh();
    EXPECT_EQ(requestCount("GET", "/health"), healthRequests);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ControlViewModelTest, AHealthyServiceListsItsPrintersAndReadsThePairingStateWithoutPhones) {
    serveHealthy();
    auto model = makeModel();
    // Printers and pairing arrive in separate replies, so the wait needs both.
    ASSERT_TRUE(waitFor([&] { return !model->queues().empty() && model->pairingState(); }));
    EXPECT_EQ(model->serviceState(), MacControlServiceState::running);
    EXPECT_EQ(model->serviceTitle(), "Lumeko助手正在运行");
    EXPECT_EQ(model->serviceDetail(), "已发现 2 台 Mac 打印设备。");
    EXPECT_EQ(model->version(), "1.2.3");
    EXPECT_EQ(model->statusPillText().toStdString(), "在线");
    EXPECT_EQ(model->mainContentID(0).toStdString(), "printers");
    EXPECT_EQ(model->statusOverviewMessage(0).toStdString(), "已发现 2 台可用打印机。");
    // The last request has no load_devices query because the phone sheet is closed (compare the
    // sheet test below).
    EXPECT_EQ(stub.requests().back().target, "/local-control/pairing/status");
}

TEST_F(ControlViewModelTest, OneMissedCheckRechecksAndASecondWithTheUnitInactiveFailsFully) {
    serveHealthy();
    testing::answerSystemctl(programs, "is-active", 3);
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->pairingState().has_value(); }));
    // The first failed health check with the unit inactive only marks a recheck; the model keeps
    // its running state and printers.
    stub.answer("GET", "/health", {500, "{}"});
    bool done = false;
    model->refresh([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(model->serviceIsRunning());
    EXPECT_EQ(model->serviceDetail(), "已发现 2 台 Mac 打印设备，正在后台复查。");
    EXPECT_FALSE(model->banner());
    // Opening the sheet here lets the test see that the full failure closes it.
    model->setPhoneDeviceManagementVisible(true);
    done = false;
    // The second consecutive failure clears running, printers and pairing, and sets the
    // unrecognised-status banner.
    model->refresh([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(model->serviceIsRunning());
    EXPECT_EQ(model->serviceState(), MacControlServiceState::offline);
    EXPECT_TRUE(model->queues().empty());
    EXPECT_FALSE(model->pairingState());
    EXPECT_FALSE(model->isPhoneDeviceManagementVisible());   // the phone sheet closes
    EXPECT_EQ(model->banner(), "Lumeko助手返回了无法识别的状态。");
}

// No is-active answer is set here, so the unit counts as active and failures never drop the
// running state.
TEST_F(ControlViewModelTest, WhileTheUnitIsActiveFailuresStayRunningAndTheBannerShowsFromTheThird) {
    serveHealthy();
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->pairingState().has_value(); }));
    stub.answer("GET", "/health", {503, "{}"});
    for (int failure = 1; failure <= 3; ++failure) {
        SCOPED_TRACE(failure);
        bool done = false;
        model->refresh([&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(model->serviceSwitchIsOn());
        EXPECT_EQ(model->serviceState(), MacControlServiceState::running);
        // No banner on failures one and two; it appears from the third.
        EXPECT_EQ(model->banner().has_value(), failure >= 3);
    }
}

// A 200 reply without the health fields counts as an error, not offline, so polling continues.
TEST_F(ControlViewModelTest, AnUnreadableHealthReplyWithTheUnitInactiveIsAnErrorAndPollingGoesOn) {
    stub.answer("GET", "/health", {200, R"({"message":"OK"})"});
    testing::answerSystemctl(programs, "is-active", 3);
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->serviceState() == MacControlServiceState::error; }));
    EXPECT_EQ(model->serviceTitle(), "Lumeko助手状态异常");
    EXPECT_TRUE(model->shouldShowStatusIssueCard());
    const std::size_t healthRequests = requestCount("GET", "/health");
    model->refresh();
    // Unlike the stopped case, a refresh in the error state sends a new health request.
    ASSERT_TRUE(waitFor([&] { return requestCount("GET", "/health") > healthRequests; }));
}

TEST_F(ControlViewModelTest, TheRefreshTimerPollsTheService) {
    serveHealthy();
    ControlViewModelTiming timing = testing::shortTiming();
    // Only this interval is short, so reaching three health requests requires the refresh timer to
    // fire repeatedly.
    timing.refreshInterval = std::chrono::milliseconds(40);
    auto model = makeModel(timing);
    ASSERT_TRUE(waitFor([&] { return requestCount("GET", "/health") >= 3; }));
}

TEST_F(ControlViewModelTest, AStartRestartsTheUnitShowsTheStartingTextsAndEndsRunning) {
    testing::answerSystemctl(programs, "is-active", 3);
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->serviceState() == MacControlServiceState::offline; }));
    // Healthy answers are set only after the stopped state shows, so the start's follow-up
    // refreshes are the ones that find the service running.
    serveHealthy();
    std::set<std::string> detailsSeen;
    // Intermediate detail texts may show only briefly, so every text emitted through changed is
    // collected.
    QObject::connect(model.get(), &ControlViewModel::changed, [&] { detailsSeen.insert(model->serviceDetail()); });
    model->startService();
    // Busy, switch on and the starting texts are set synchronously by startService.
    EXPECT_TRUE(model->isBusy());
    EXPECT_TRUE(model->serviceSwitchIsOn());
    EXPECT_EQ(model->serviceTitle(), "正在启动Lumeko助手…");
    EXPECT_EQ(model->mainContentID(0).toStdString(), "starting");
    EXPECT_EQ(model->statusPillText().toStdString(), "服务开启中");
    ASSERT_TRUE(waitFor([&] { return model->serviceIsRunning() && !model->isBusy() && model->pairingState(); }));
    EXPECT_TRUE(detailsSeen.contains("在家，就可以轻松打印好照片。"));
    // Starting the service issues a restart of the unit, not a start.
    EXPECT_EQ(testing::systemctlCalls(programs).back(), "--user restart org.zephrin.test.service");
    EXPECT_FALSE(model->banner());   // the healthy answer replaced "Lumeko助手已启动。"
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ControlViewModelTest, AStartWithoutTheUnitFileRaisesTheAlertAndShowsTheBanner) {
    testing::answerSystemctl(programs, "is-active", 3);
    // Deleting the unit file makes startService fail before systemctl runs; the error goes to both
    // the alert and the banner, and busy clears.
    std::filesystem::remove(unitFile);
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->serviceState() == MacControlServiceState::offline; }));
    model->startService();
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts, std::vector<std::string>{"没有找到启动配置，请重新运行安装器。"});
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(model->banner(), "没有找到启动配置，请重新运行安装器。");
}

// A runner whose restart outlives its time-out.
class TimingOutRunner final : public MacControlCommandRunning {
public:
    // arguments[1] is the verb because arguments[0] is "--user", as the call logs show; restart
    // times out with 124, and every other command exits 3 so the service reads as inactive.
    std::string run(const std::string& executable, const std::vector<std::string>& arguments, std::optional<double>) const override {
        if (arguments.size() > 1 && arguments[1] == "restart")
            throw MacControlCommandError(executable, 124, MacControlErrorCode::commandTimedOut, "操作超时。");
        throw MacControlCommandError(executable, 3, MacControlErrorCode::commandFailed, "inactive");
    }
};

TEST_F(ControlViewModelTest, AStartThatTimesOutIsNotReportedAndKeepsProgressUntilTheSettleTime) {
    auto model = makeModel(testing::shortTiming(), std::make_shared<TimingOutRunner>());
    ASSERT_TRUE(waitFor([&] { return model->serviceState() == MacControlServiceState::offline; }));
    serveHealthy();
    model->startService();
    // The time-out raises no alert or banner; the model stays busy in the checking state until the
    // settle delay, and the later refresh then finds the healthy service.
    ASSERT_TRUE(waitFor([&] { return model->serviceState() == MacControlServiceState::checking && !model->banner(); }));
    EXPECT_TRUE(model->isBusy());
    EXPECT_EQ(model->serviceTitle(), "正在启动Lumeko助手…");
    ASSERT_TRUE(waitFor([&] { return model->serviceIsRunning(); }));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ControlViewModelTest, AStopShowsTheStoppedStateAndAStoppedServiceIsStillCheckedQuietly) {
    serveHealthy();
    ControlViewModelTiming timing = testing::shortTiming();
    // A 50 ms stopped-check interval lets the quiet check run within the test.
    timing.stoppedCheckInterval = std::chrono::milliseconds(50);
    auto model = makeModel(timing);
    ASSERT_TRUE(waitFor([&] { return model->pairingState().has_value(); }));
    model->setPhoneDeviceManagementVisible(true);
    // Exit 5 with "not loaded" counts as a successful stop: no alert and no banner follow.
    testing::answerSystemctl(programs, "stop", 5, "Unit org.zephrin.test.service not loaded.");
    stub.answer("GET", "/health", {404, "{}"});
    model->stopService();
    // The switch turns off synchronously, before systemctl returns.
    EXPECT_FALSE(model->serviceSwitchIsOn());
    ASSERT_TRUE(waitFor([&] { return model->serviceState() == MacControlServiceState::offline; }));
    EXPECT_EQ(model->serviceTitle(), "Lumeko助手已关闭");
    EXPECT_FALSE(model->banner());
    EXPECT_FALSE(model->isPhoneDeviceManagementVisible());
    EXPECT_EQ(testing::systemctlCalls(programs).back(), "--user stop org.zephrin.test.service");
    // Started elsewhere: the quiet check finds it without showing the checking texts.
    std::set<MacControlServiceState> statesSeen;
    QObject::connect(model.get(), &ControlViewModel::changed, [&] { statesSeen.insert(model->serviceState()); });
    // Answering healthy again stands for a start from outside the window.
    stub.answer("GET", "/health", {200, testing::healthyReply});
    ASSERT_TRUE(waitFor([&] { return model->serviceIsRunning(); }));
    EXPECT_FALSE(statesSeen.contains(MacControlServiceState::checking));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ControlViewModelTest, AFailedStopRaisesTheAlertAndRefreshes) {
    serveHealthy();
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->pairingState().has_value(); }));
    // The fake's stderr text becomes the alert unchanged; the following refresh turns the switch
    // back on because the service still answers healthy.
    testing::answerSystemctl(programs, "stop", 1, "Access denied");
    model->stopService();
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts.front(), "Access denied");
    ASSERT_TRUE(waitFor([&] { return model->serviceSwitchIsOn(); }));   // the refresh shows the real state
}

TEST_F(ControlViewModelTest, RecheckRescansWhileRunningAndRefreshesThePrintersTwiceMore) {
    serveHealthy();
    stub.answer("POST", "/local-control/printers/refresh", {200, testing::twoPrintersReply});
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->pairingState().has_value(); }));
    const std::size_t reads = requestCount("GET", "/local-control/printers");
    // The rescan sets isRefreshingPrinters and its title synchronously.
    model->recheckStatus();
    EXPECT_TRUE(model->isRefreshingPrinters());
    EXPECT_EQ(model->serviceTitle(), "正在重新检查打印机");
    ASSERT_TRUE(waitFor([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->banner(), "已重新检查打印机。");
    // After the rescan finishes, two follow-up refreshes each read the printer list once more.
    ASSERT_TRUE(waitFor([&] { return requestCount("GET", "/local-control/printers") == reads + 2; }));

    // A failed rescan raises the retry alert and clears isRefreshingPrinters.
    stub.answer("POST", "/local-control/printers/refresh", {500, "{}"});
    model->recheckStatus();
    ASSERT_TRUE(waitFor([&] { return !alerts.empty() && !model->isBusy(); }));
    EXPECT_EQ(alerts.back(), "重新检查失败，请稍后重试。");
    EXPECT_FALSE(model->isRefreshingPrinters());
}

TEST_F(ControlViewModelTest, CapabilityRefreshReplacesTheRowOncePerQueue) {
    serveHealthy();
    stub.answer("POST", "/local-control/printers/capability/refresh",
                {200, R"({"message":"ok","printers":[{"queue_name":"Photo","display_name":"","model_name":"new","status":"idle",
                          "profile":"p","printer_type":"热升华打印机","connection_method":"USB"}]})"});
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->pairingState().has_value(); }));
    model->refreshPrinterCapability("Photo");
    // A second request for a queue already refreshing is dropped, so only one POST is sent.
    model->refreshPrinterCapability("Photo");
    EXPECT_TRUE(model->refreshingCapabilityQueueNames().contains("Photo"));
    ASSERT_TRUE(waitFor([&] { return model->refreshingCapabilityQueueNames().empty(); }));
    EXPECT_EQ(requestCount("POST", "/local-control/printers/capability/refresh"), 1u);
    // The returned row replaces the Photo row in place, which the test expects at index 1 of
    // twoPrintersReply's list.
    EXPECT_EQ(model->queues()[1].modelName, "new");
    EXPECT_EQ(model->banner(), "已更新 Photo 的打印机信息。");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ControlViewModelTest, PairingActionsStoreTheAnswerOrTheBanner) {
    serveHealthy();
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->pairingState().has_value(); }));
    // Device details are not loaded while the phone sheet is closed.
    EXPECT_FALSE(model->pairingState()->pairedDevicesLoaded);

    stub.answer("POST", "/local-control/pairing/devices/remove", {500, "{}"});
    model->removePairedDevice("phone-1");
    EXPECT_TRUE(model->isPairingActionBusy());
    ASSERT_TRUE(waitFor([&] { return !model->isPairingActionBusy(); }));
    // A failed pairing action sets only the pairing banner; the last good pairing state is kept.
    EXPECT_EQ(model->pairingBanner(), "暂时无法读取手机认证状态。");
    EXPECT_TRUE(model->pairingState());
    // The device ID travels as a query parameter on the remove route.
    EXPECT_EQ(stub.requests().back().target, "/local-control/pairing/devices/remove?deviceID=phone-1");

    // A successful answer replaces the whole pairing state and clears the pairing banner.
    stub.answer("POST", "/local-control/pairing/disable", {200, QByteArray::fromStdString(testing::pairingState(false, true))});
    model->setPairingAllowed(false);
    ASSERT_TRUE(waitFor([&] { return !model->isPairingActionBusy(); }));
    EXPECT_FALSE(model->pairingState()->pairingAllowed);
    EXPECT_EQ(model->pairingState()->pairedDevices.size(), 2u);
    EXPECT_FALSE(model->pairingBanner());

    // Each remaining action posts to its own route and stores the returned state.
    for (const auto& [path, call] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"/local-control/pairing/refresh-code", [&] { model->refreshPairingCode(); }},
             {"/local-control/pairing/devices/remove-all", [&] { model->removeAllPairedDevices(); }},
             {"/local-control/pairing/enable", [&] { model->setPairingAllowed(true); }}}) {
        SCOPED_TRACE(path);
        stub.answer("POST", path, {200, QByteArray::fromStdString(testing::pairingState(true, false))});
        call();
        ASSERT_TRUE(waitFor([&] { return !model->isPairingActionBusy(); }));
        EXPECT_EQ(stub.requests().back().target, path);
        EXPECT_TRUE(model->pairingState()->pairingAllowed);
    }
}

TEST_F(ControlViewModelTest, WithTheSheetOpenTheRefreshReadsThePairedPhones) {
    serveHealthy();
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->pairingState().has_value(); }));
    // Opening the sheet starts a pairing read, which is why the next line waits for it to finish.
    model->showPhoneDeviceManagement();
    EXPECT_TRUE(model->isPhoneDeviceManagementVisible());
    ASSERT_TRUE(waitFor([&] { return !model->isPairingActionBusy(); }));
    EXPECT_EQ(stub.requests().back().target, "/local-control/pairing/status");
    bool done = false;
    model->refresh([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done && !model->isPairingActionBusy(); }));
    // With the sheet open, a refresh asks the status route to include devices.
    EXPECT_EQ(stub.requests().back().target, "/local-control/pairing/status?load_devices=1");
}

TEST_F(ControlViewModelTest, PairingWhileStoppedSendsNothing) {
    testing::answerSystemctl(programs, "is-active", 3);
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->serviceState() == MacControlServiceState::offline; }));
    const std::size_t requests = stub.requests().size();
    // While stopped, pairing actions send nothing and the sheet refuses to open.
    model->refreshPairingCode();
    model->showPhoneDeviceManagement();
    EXPECT_EQ(stub.requests().size(), requests);
    EXPECT_FALSE(model->pairingState());
    EXPECT_FALSE(model->isPhoneDeviceManagementVisible());
}

TEST_F(ControlViewModelTest, TheCheckingWindowStartsAtTheFirstUnknownStatusAndEndsWithoutOne) {
    const QByteArray unknown = R"({"message":"ok","printers":[{"queue_name":"A","display_name":"A","model_name":"m","status":"unknown",
        "profile":"p","printer_type":"t","connection_method":"USB"}]})";
    serveHealthy();
    stub.answer("GET", "/local-control/printers", {200, unknown});
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->pairingState().has_value(); }));
    // The start time is taken when the first unknown status arrives.
    const auto started = model->printerStatusCheckingStartedAt();
    ASSERT_TRUE(started);
    EXPECT_EQ(model->mainContentID(0).toStdString(), "checking-printers");
    bool done = false;
    model->refresh([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // A repeated unknown status keeps the original start time, so the window measures from the
    // first one.
    EXPECT_EQ(model->printerStatusCheckingStartedAt(), started);
    stub.answer("GET", "/local-control/printers", {200, testing::twoPrintersReply});
    done = false;
    model->refresh([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // A reply without unknown statuses clears the start time, and the printer list shows again.
    EXPECT_FALSE(model->printerStatusCheckingStartedAt());
    EXPECT_EQ(model->mainContentID(0).toStdString(), "printers");
}

} // namespace
} // namespace zephrin
