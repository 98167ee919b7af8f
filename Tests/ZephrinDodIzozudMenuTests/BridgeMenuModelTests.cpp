/*
 * Tests for BridgeMenuModel run it against the fixture's stub HTTP service and fake programs,
 * using waitFor to spin the event loop until asynchronous reads settle. They cover the health read
 * and its tolerance of one failure, the printer and pairing reads, polling that pauses during
 * actions, rescans that restart the systemd user unit when the service does not answer, confirmed
 * stops, pairing code renewal, and clipboard copies with expiry. Results are read from the model's
 * title, detail, queues, pairing state and busy flags. They are also read from what the fixture
 * records: log lines, alerts, confirmations, systemctl calls and scheduled clipboard expiries.
 */
#include <algorithm>
#include <fstream>

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include "MenuTestSupport.hpp"

namespace zephrin {
namespace {

using testing::MenuModelFixture;

// An empty subclass so these tests get their own suite name.
class BridgeMenuModelTest : public MenuModelFixture {};

// The checking texts are set synchronously in the constructor, before any reply. The wait needs
// the printer list and the finished pairing read, so the log and request list below are complete.
TEST_F(BridgeMenuModelTest, AHealthyServiceShowsItsVersionUptimePrintersAndCodeAndIsLogged) {
    serveHealthy();
    auto model = makeModel();
    EXPECT_EQ(model->title(), "正在检查Lumeko助手");
    EXPECT_EQ(model->detail(), "正在读取本机服务状态…");
    ASSERT_TRUE(waitFor([&] { return model->queues().size() == 2 && model->pairingState() && !model->isPairingBusy(); }));
    EXPECT_EQ(model->title(), "Lumeko助手正在运行");
    EXPECT_EQ(model->detail(), "1.2.3 · 已运行 1 分钟");
    EXPECT_EQ(model->pairingState()->pairingCode, "123456");
    // The tray never asks for the list of paired phones.
    EXPECT_EQ(stub.requests().back().target, "/local-control/pairing/status");
    const std::vector<std::string> expectedLog{"MenuBarExtra model init", "health ok: Lumeko助手正在运行", "local printer status ok: 2"};
    EXPECT_EQ(logMessages(), expectedLog);
}

// A 200 health body without version or uptime still counts as healthy and gets a fallback detail
// line.
TEST_F(BridgeMenuModelTest, AReplyWithoutVersionAndUptimeSaysSo) {
    stub.answer("GET", "/health", {200, R"({"message":"ok"})"});
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->hasHealthySnapshot(); }));
    EXPECT_EQ(model->detail(), "未知版本 · 运行中");
}

// With no earlier healthy snapshot there is no grace read: the first failure shows not running.
TEST_F(BridgeMenuModelTest, TheFirstFailedReadShowsNotRunningAtOnce) {
    stub.answer("GET", "/health", {503, "{}"});
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->title() == "Lumeko助手未运行"; }));
    EXPECT_EQ(model->detail(), "请尝试重启Lumeko助手。");
    EXPECT_EQ(logMessages().back(), "health failed: 请尝试重启Lumeko助手。");
}

// Traced failure count: fail (1) still running, success (0), fail (1) still running, fail (2) not
// running. Only the second failure in a row clears the queues and pairing state and puts the
// restart hint in the pairing line.
TEST_F(BridgeMenuModelTest, ARunningServiceIsShownStoppedOnlyAfterTwoFailedReadsInARow) {
    auto model = makeHealthyModel();
    stub.answer("GET", "/health", {500, "{}"});
    refreshAndWait(*model);
    EXPECT_EQ(model->title(), "Lumeko助手正在运行");
    EXPECT_EQ(model->queues().size(), 2u);
    EXPECT_TRUE(model->pairingState());

    serveHealthy();   // a success in between resets the count
    refreshAndWait(*model);
    stub.answer("GET", "/health", {500, "{}"});
    refreshAndWait(*model);
    EXPECT_EQ(model->title(), "Lumeko助手正在运行");

    refreshAndWait(*model);
    EXPECT_EQ(model->title(), "Lumeko助手未运行");
    EXPECT_EQ(model->detail(), "请尝试重启Lumeko助手。");
    EXPECT_TRUE(model->queues().empty());
    EXPECT_FALSE(model->pairingState());
    EXPECT_EQ(model->pairingError(), "请尝试重启Lumeko助手。");
}

// Waits for a third log line so that the printer list failure has been logged before the checks.
TEST_F(BridgeMenuModelTest, APrinterListFailureEmptiesTheListAndKeepsTheServiceRunning) {
    serveHealthy();
    stub.answer("GET", "/local-control/printers", {500, "{}"});
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->pairingState() && !model->isPairingBusy() && logMessages().size() >= 3; }));
    EXPECT_EQ(model->title(), "Lumeko助手正在运行");
    EXPECT_TRUE(model->queues().empty());
    EXPECT_EQ(logMessages().back(), "local printer status invalid: 暂时无法读取状态。");
}

// A 30 ms poll interval makes at least three health reads appear quickly, which shows the timer
// polls.
TEST_F(BridgeMenuModelTest, ThePollReadsTheServiceAgainAndSkipsWhileAnActionRuns) {
    serveHealthy();
    BridgeMenuModelTiming timing = testing::shortMenuTiming();
    timing.refreshInterval = std::chrono::milliseconds(30);
    auto model = makeModel(timing);
    ASSERT_TRUE(waitFor([&] { return stub.requestCount("GET", "/health") >= 3; }));

    stub.answer("POST", "/local-control/printers/refresh", {200, {}, true});   // the rescan never ends
    model->rescanPrinters();
    ASSERT_TRUE(model->isBusy());
    ASSERT_TRUE(waitFor([&] { return stub.requestCount("POST", "/local-control/printers/refresh") == 1; }));
    // Over 200 ms, about six polls would have fired at 30 ms; the busy rescan lets at most one
    // read land.
    const std::size_t reads = stub.requestCount("GET", "/health");
    testing::runEventLoopFor(std::chrono::milliseconds(200));
    // A read that had started before the rescan may still land; none starts after it.
    EXPECT_LE(stub.requestCount("GET", "/health"), reads + 1);
}

// Titles are collected through changed because the success title is shown only until the following
// health read replaces it.
TEST_F(BridgeMenuModelTest, ARescanAsksTheServiceToScanAndNeverRestartsIt) {
    auto model = makeHealthyModel();
    stub.answer("POST", "/local-control/printers/refresh", {200, R"({"message":"ok","printers":[]})"});
    std::vector<std::string> titles;
    QObject::connect(model.get(), &BridgeMenuModel::changed, [&] { titles.push_back(model->title()); });
    const std::size_t reads = stub.requestCount("GET", "/health");
    model->rescanPrinters();
    EXPECT_EQ(model->title(), "正在重新扫描打印机…");
    EXPECT_EQ(model->detail(), "请稍候…");
    EXPECT_TRUE(model->isBusy());
    ASSERT_TRUE(waitFor([&] { return !model->isBusy() && stub.requestCount("GET", "/health") > reads; }));
    EXPECT_NE(std::find(titles.begin(), titles.end(), "已重新扫描打印机。"), titles.end());
    EXPECT_TRUE(testing::systemctlCalls(programs).empty());
    ASSERT_TRUE(waitFor([&] { return model->queues().size() == 2; }));   // the health read lists them again
    EXPECT_TRUE(alerts.empty());
}

// The service as its unit runs it: the stub listens exactly while the fake user systemd holds the
// unit active, as a service started and stopped by systemd would.
class ServiceUnit {
public:
    // follow() runs once before the timer so the stub already matches the state file when the
    // model is created; after that it re-checks every 5 ms.
    ServiceUnit(testing::StubService& stub, std::filesystem::path stateFile) : stub_(stub), stateFile_(std::move(stateFile)) {
        follow();
        QObject::connect(&timer_, &QTimer::timeout, [this] { follow(); });
        timer_.start(5);
    }

private:
    void follow() {
        // Only a file holding exactly the single line "active" starts the stub. The last test
        // removes the file and waits for the stub to stop listening.
        if (testing::readLines(stateFile_) == std::vector<std::string>{"active"}) stub_.start();
        else stub_.stop();
    }

    // Held by reference, so the stub must outlive the unit; here both live for the whole test.
    testing::StubService& stub_;
    std::filesystem::path stateFile_;
    QTimer timer_;
};

// After the tray's own stop, the rescan item brings the service back: the stopped service does not
// answer the scan request, so the unit is restarted, which starts it. While it is stopped, the
// pairing line says the service cannot be reached.
TEST_F(BridgeMenuModelTest, ARescanOfAStoppedServiceStartsItThroughItsUnit) {
    testing::addFakeUserSystemd(programs, directory.path(), true);
    // The unit starts active so the stub is listening before makeHealthyModel reads it.
    std::ofstream(programs.file("org.zephrin.test.service.state")) << "active\n";
    ServiceUnit unit(stub, programs.file("org.zephrin.test.service.state"));
    auto model = makeHealthyModel();

    // The fake systemctl stop leaves the state file no longer active, so ServiceUnit stops the
    // stub; the check below confirms the stub has stopped listening.
    model->stopBridge();
    ASSERT_TRUE(waitFor([&] { return !model->isBusy(); }));
    EXPECT_FALSE(stub.isListening());
    // A manual read after the stop fails, and the pairing line then repeats the non-empty detail.
    refreshAndWait(*model);
    EXPECT_EQ(model->title(), "Lumeko助手未运行");
    ASSERT_TRUE(model->pairingError());
    EXPECT_EQ(*model->pairingError(), model->detail());
    EXPECT_NE(model->detail(), "");

    // The title changes synchronously. The scan request finds no listener, so the model restarts
    // the unit, the stub comes back, and the model reads health, printers and pairing again.
    model->rescanPrinters();
    EXPECT_EQ(model->title(), "正在重新扫描打印机…");
    ASSERT_TRUE(waitFor([&] { return !model->isBusy() && model->hasHealthySnapshot() && model->queues().size() == 2 && model->pairingState(); }));
    EXPECT_EQ(model->title(), "Lumeko助手正在运行");
    EXPECT_FALSE(model->pairingError());
    // Exactly two calls: the stop from stopBridge, then the restart from the rescan; no start or
    // reload in between.
    EXPECT_EQ(testing::systemctlCalls(programs),
              (std::vector<std::string>{"--user stop org.zephrin.test.service", "--user restart org.zephrin.test.service"}));
    EXPECT_TRUE(alerts.empty());

    // Without its unit file the service cannot be started: the user is told to reinstall.
    std::filesystem::remove(unitFile);
    std::filesystem::remove(programs.file("org.zephrin.test.service.state"));
    ASSERT_TRUE(waitFor([&] { return !stub.isListening(); }));
    model->rescanPrinters();
    ASSERT_TRUE(waitFor([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->title(), "操作失败");
    EXPECT_EQ(alerts, std::vector<std::string>{"没有找到启动配置，请重新运行安装器。"});
}

// A 500 on the refresh is reported both in the detail line and as a single alert.
TEST_F(BridgeMenuModelTest, AFailedRescanShowsTheFailureAndAnAlert) {
    auto model = makeHealthyModel();
    stub.answer("POST", "/local-control/printers/refresh", {500, "{}"});
    model->rescanPrinters();
    ASSERT_TRUE(waitFor([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->title(), "操作失败");
    EXPECT_EQ(model->detail(), "操作失败，请稍后重试。");
    EXPECT_EQ(alerts, std::vector<std::string>{"操作失败，请稍后重试。"});
}

// confirmAnswer false makes the fixture's confirmation decline, so stopBridge asks once and then
// leaves state and systemctl untouched.
TEST_F(BridgeMenuModelTest, DecliningTheStopRunsNothing) {
    auto model = makeHealthyModel();
    confirmAnswer = false;
    model->stopBridge();
    EXPECT_EQ(confirmations, 1);
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(model->title(), "Lumeko助手正在运行");
    EXPECT_TRUE(testing::systemctlCalls(programs).empty());
}

TEST_F(BridgeMenuModelTest, AStopStopsTheUnitShowsStoppedAndReadsNothingMore) {
    auto model = makeHealthyModel();
    // Counted before the stop; a stopped model must not poll health any more.
    const std::size_t reads = stub.requestCount("GET", "/health");
    model->stopBridge();
    EXPECT_EQ(model->title(), "正在停止Lumeko助手…");
    ASSERT_TRUE(waitFor([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->title(), "Lumeko助手已停止。");
    EXPECT_EQ(model->detail(), "");
    EXPECT_TRUE(model->queues().empty());
    EXPECT_FALSE(model->pairingState());
    EXPECT_FALSE(model->hasHealthySnapshot());
    EXPECT_EQ(testing::systemctlCalls(programs), std::vector<std::string>{"--user stop org.zephrin.test.service"});
    EXPECT_EQ(stub.requestCount("GET", "/health"), reads);
}

TEST_F(BridgeMenuModelTest, AStopOfAServiceAlreadyStoppedSucceedsAndAFailedOneIsReported) {
    auto model = makeHealthyModel();
    // Exit code 5 with "not loaded" is treated as already stopped, so it succeeds and raises no
    // alert.
    testing::answerSystemctl(programs, "stop", 5, "Unit org.zephrin.test.service not loaded.");
    model->stopBridge();
    ASSERT_TRUE(waitFor([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->title(), "Lumeko助手已停止。");

    // Exit code 1 fails, and its message becomes the detail and the only alert, since the first
    // stop added none.
    testing::answerSystemctl(programs, "stop", 1, "Failed to stop: access denied");
    model->stopBridge();
    ASSERT_TRUE(waitFor([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->title(), "操作失败");
    EXPECT_EQ(model->detail(), "Failed to stop: access denied");
    EXPECT_EQ(alerts, std::vector<std::string>{"Failed to stop: access denied"});
}

// A failed pairing read fills pairingError but leaves the service title at running.
TEST_F(BridgeMenuModelTest, AFailingPairingReadShowsItsTextWhileTheServiceRuns) {
    serveHealthy();
    stub.answer("GET", "/local-control/pairing/status", {500, "{}"});
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->pairingError().has_value(); }));
    EXPECT_EQ(*model->pairingError(), "暂时无法读取");
    EXPECT_FALSE(model->pairingState());
    EXPECT_EQ(model->title(), "Lumeko助手正在运行");
}

TEST_F(BridgeMenuModelTest, RenewingShowsTheNewCodeAndAFailureDropsIt) {
    auto model = makeHealthyModel();
    // The renewed reply is the fixture's pairing JSON with its code swapped for 654321.
    std::string renewed = testing::pairingState(true, false);
    renewed.replace(renewed.find("123456"), 6, "654321");
    stub.answer("POST", "/local-control/pairing/refresh-code", {200, QByteArray::fromStdString(renewed)});
    const std::size_t statusReads = stub.requestCount("GET", "/local-control/pairing/status");
    model->refreshPairingCode();
    EXPECT_TRUE(model->isPairingBusy());
    ASSERT_TRUE(waitFor([&] { return !model->isPairingBusy(); }));
    EXPECT_EQ(model->pairingState()->pairingCode, "654321");
    // The new code comes from the POST reply itself; no follow-up status read is made.
    EXPECT_EQ(stub.requestCount("GET", "/local-control/pairing/status"), statusReads);

    // A failed renewal drops the old code instead of keeping it, and shows the read error.
    stub.answer("POST", "/local-control/pairing/refresh-code", {503, "{}"});
    model->refreshPairingCode();
    ASSERT_TRUE(waitFor([&] { return !model->isPairingBusy(); }));
    EXPECT_FALSE(model->pairingState());
    EXPECT_EQ(model->pairingError(), "暂时无法读取");
}

// The clipboard gets the bare six digits, not the grouped form the menu shows. The notice goes
// into pairingError while pairingState stays, and one 120 s expiry is recorded whose callback
// empties the clipboard.
TEST_F(BridgeMenuModelTest, CopyingPutsTheBareCodeOnTheClipboardUntilItExpires) {
    auto model = makeHealthyModel();
    std::vector<QString> notices;
    QObject::connect(model.get(), &BridgeMenuModel::notice, [&](const QString& text) { notices.push_back(text); });
    model->copyPairingCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "123456");
    EXPECT_EQ(model->pairingError(), std::string(BridgeMenuModel::copyNotice));
    EXPECT_TRUE(model->pairingState());   // the notice stands beside the code
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().toStdString(), BridgeMenuModel::copyNotice);
    ASSERT_EQ(expiries.size(), 1u);
    EXPECT_EQ(expiries.front().first, std::chrono::seconds(120));
    expiries.front().second();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

// A desktop that refuses the clipboard (a compositor may, for a program without focus): the user is
// told so instead of being told the code was copied.
TEST_F(BridgeMenuModelTest, ARefusedCopyIsNotReportedAsCopied) {
    // This pasteboard drops writes and reads back nothing, so the copy cannot land.
    struct RefusingPasteboard : MacControlPasteboard {
        std::optional<std::string> plainText() const override { return std::nullopt; }
        void setPlainText(const std::string&) override {}
        void clear() override {}
    };
    serveHealthy();
    // Only the pasteboard writer is swapped; the other fixture dependencies stay, and the model is
    // built directly on the stack.
    BridgeMenuModelDependencies dependencies = makeDependencies();
    dependencies.pasteboardWriter = MacControlPasteboardWriter(std::make_shared<RefusingPasteboard>());
    BridgeMenuModel model(std::move(dependencies));
    ASSERT_TRUE(waitFor([&] { return model.pairingState() && !model.isPairingBusy(); }));
    std::vector<QString> notices;
    QObject::connect(&model, &BridgeMenuModel::notice, [&](const QString& text) { notices.push_back(text); });
    model.copyPairingCode();
    EXPECT_EQ(model.pairingError(), std::string(BridgeMenuModel::copyRefusedNotice));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().toStdString(), BridgeMenuModel::copyRefusedNotice);
}

// First without any pairing state, then with a state whose code is empty; neither copy touches the
// clipboard. The pairing line stays as it was in the first case and stays empty in the second.
TEST_F(BridgeMenuModelTest, CopyingWithoutACodeChangesNothing) {
    stub.answer("GET", "/health", {503, "{}"});
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->title() == "Lumeko助手未运行"; }));
    QGuiApplication::clipboard()->setText("earlier");
    const std::optional<std::string> pairingLine = model->pairingError();
    model->copyPairingCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "earlier");
    EXPECT_EQ(model->pairingError(), pairingLine);

    serveHealthy();
    std::string empty = testing::pairingState(true, false);
    empty.replace(empty.find("123456"), 6, "");
    stub.answer("GET", "/local-control/pairing/status", {200, QByteArray::fromStdString(empty)});
    refreshAndWait(*model);
    ASSERT_TRUE(waitFor([&] { return model->pairingState() && !model->isPairingBusy(); }));
    model->copyPairingCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "earlier");
    EXPECT_FALSE(model->pairingError());
}

// The fixture provides no control program, so opening the panel raises the reinstall alert.
TEST_F(BridgeMenuModelTest, OpeningAMissingControlProgramShowsTheAlert) {
    auto model = makeHealthyModel();
    model->openControlPanel();
    EXPECT_EQ(alerts, std::vector<std::string>{"没有找到Lumeko助手控制面板，请重新运行安装器。"});
}

} // namespace
} // namespace zephrin
