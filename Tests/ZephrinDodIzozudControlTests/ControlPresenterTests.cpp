/*
 * Checks the presenter functions that choose the control window's main content, status texts and
 * colours from a ControlWindowState, and the app shell's about and uninstall dialogs. The
 * presenter tests copy a running baseline and change one field per case, so each case shows which
 * rule wins. The shell tests inject alert, confirm and quit callbacks that record into the
 * fixture. They also write a shell script into a temporary programs folder for the uninstall to
 * run, then pump the event loop until the asynchronous result arrives.
 */
#include <gtest/gtest.h>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinDodIzozudControl/ControlAppShell.hpp"
#include "ZephrinDodIzozudControl/ControlRootPresenter.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

namespace zephrin {
namespace {

using namespace std::chrono;
namespace Presenter = ControlRootPresenter;

// Only the status string varies: it goes into the fourth field and, prefixed with "Q", into the
// first, and every other field stays empty, so each summary differs only by status.
MacControlPrinterSummary printer(const std::string& status) { return {"Q" + status, "", "", status, "", "", "", std::nullopt}; }

TEST(ControlRootPresenterTest, MainContentFollowsTheFirstRuleThatHolds) {
    // A fixed clock makes offsets such as now - 10 s exact, so the checking-window cases never
    // depend on when the test runs.
    const auto now = system_clock::time_point(seconds(100000));
    // Sets all three fields that make the window count as running; the last case shows that
    // serviceState alone is not enough.
    ControlWindowState running;
    running.serviceIsRunning = true;
    running.serviceSwitchIsOn = true;
    running.serviceState = MacControlServiceState::running;
    struct Case {
        std::string name;
        ControlWindowState state;
        std::string content;
    };
    std::vector<Case> cases;
    // A default state has reported nothing yet, so the first rule gives "checking".
    cases.push_back({"first moments", ControlWindowState{}, "checking"});
    ControlWindowState unknown = running;
    unknown.queues = {printer("idle"), printer("unknown")};
    // Ten seconds into an unknown printer status is still inside the checking window; at sixty
    // seconds (next case) the window has run out and the printer list shows.
    unknown.printerStatusCheckingStartedAt = now - seconds(10);
    cases.push_back({"unknown status for 10 s", unknown, "checking-printers"});
    ControlWindowState expired = unknown;
    expired.printerStatusCheckingStartedAt = now - seconds(60);
    cases.push_back({"unknown status for 60 s", expired, "printers"});
    ControlWindowState unrecorded = unknown;
    // With no recorded start time the window cannot expire, so the checking view stays.
    unrecorded.printerStatusCheckingStartedAt.reset();
    cases.push_back({"unknown status without a start time", unrecorded, "checking-printers"});
    ControlWindowState refreshingEmpty = running;
    refreshingEmpty.isRefreshingPrinters = true;
    // A rescan hides an empty list behind "refreshing", but an existing list stays visible during
    // the rescan (next case).
    cases.push_back({"rescan of an empty list", refreshingEmpty, "refreshing"});
    ControlWindowState refreshingListed = refreshingEmpty;
    refreshingListed.queues = {printer("idle")};
    cases.push_back({"rescan with printers", refreshingListed, "printers"});
    ControlWindowState starting;
    // Busy with the switch on counts as starting even though the service is not yet running.
    starting.isBusy = true;
    starting.serviceSwitchIsOn = true;
    cases.push_back({"start under way", starting, "starting"});
    ControlWindowState stopping = running;
    stopping.isBusy = true;
    // Busy with the switch off is a stop; the running printer list stays until the stop finishes.
    stopping.serviceSwitchIsOn = false;
    cases.push_back({"stop under way", stopping, "printers"});
    ControlWindowState offline;
    offline.serviceState = MacControlServiceState::offline;
    cases.push_back({"stopped", offline, "offline"});
    ControlWindowState runningButNotShown;
    runningButNotShown.serviceState = MacControlServiceState::running;
    // serviceState running without serviceIsRunning still gives "offline", so content follows the
    // running flag, not the state enum.
    cases.push_back({"running state while not shown running", runningButNotShown, "offline"});
    for (const Case& c : cases) {
        // Names the failing case in the gtest output, because every case shares one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Presenter::mainContentID(c.state, now), c.content);
    }
}

TEST(ControlRootPresenterTest, StatusTextsAndColours) {
    const auto now = system_clock::now();
    ControlWindowState state;
    state.serviceState = MacControlServiceState::error;
    state.serviceDetail = "请重新开启助手。";
    // The issue card needs a banner; an error state with a detail text alone does not show it.
    EXPECT_FALSE(Presenter::shouldShowStatusIssueCard(state));
    state.hasBanner = true;
    EXPECT_TRUE(Presenter::shouldShowStatusIssueCard(state));
    // While not running, the overview message is the service detail text unchanged.
    EXPECT_EQ(Presenter::statusOverviewMessage(state, now), "请重新开启助手。");
    EXPECT_EQ(Presenter::statusPillText(state), "异常");
    EXPECT_EQ(Presenter::statusPillColor(state), "red");
    state.serviceIsRunning = true;
    EXPECT_EQ(Presenter::statusOverviewMessage(state, now), "暂未发现可用打印机。");
    state.queues = {printer("idle"), printer("idle"), printer("offline")};
    // The offline queue is counted too: three summaries give "3".
    EXPECT_EQ(Presenter::statusOverviewMessage(state, now), "已发现 3 台可用打印机。");
    state.isBusy = true;
    state.serviceSwitchIsOn = true;
    state.serviceIsRunning = false;
    // Busy with the switch on and not running gives the starting pill in orange, overriding the
    // red error pill above.
    EXPECT_EQ(Presenter::statusPillText(state), "服务开启中");
    EXPECT_EQ(Presenter::statusPillColor(state), "orange");
    for (const auto& [status, colour] : std::vector<std::pair<std::string, std::string>>{
             {"idle", "green"}, {"printing", "red"}, {"searching", "orange"}, {"offline", "gray"}, {"paused", "orange"}, {"unknown", "orange"}}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(Presenter::printerStatusColor(status), colour);
    }
}

// Builds an app shell whose callbacks record into alerts and quitRequested, and writes the
// uninstall script the shell runs.
class ControlAppShellTest : public ::testing::Test {
protected:
    // A Qt application must exist before the shell is built and before the event loop is pumped.
    ControlAppShellTest() { testing::ensureApplication(); }

    // confirm is what the confirmation dialog answers, so false acts as cancel and true as accept.
    std::unique_ptr<ControlAppShell> makeShell(bool confirm) {
        MacControlConfiguration configuration;
        configuration.appSupportPath = data.path();
        configuration.controlPanelAppURL = programs.path() / "ZephrinDodIzozudControl";
        return std::make_unique<ControlAppShell>(ControlAppShellDependencies{
            "2.0.0", MacControlUninstallRunner(configuration, std::make_shared<MacControlProcessCommandRunner>()),
            [this](const std::string& title, const std::string& text) { alerts.push_back(title + "|" + text); },
            [this, confirm](const std::string& title, const std::string&, const std::string& button) {
                // Records only the title and button text, not the question body, which keeps the
                // expected strings short.
                alerts.push_back(title + "|" + button);
                return confirm;
            },
            [this] { quitRequested = true; }});
    }
    void writeScript(const std::string& body) const {
        const auto path = programs.write("scripts/uninstall-bridge", "#!/bin/sh\n" + body + "\n");
        // Owner read, write and execute replace any other bits, so the script can run as a
        // program.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    testing::TemporaryDirectory data;
    testing::TemporaryDirectory programs;   // the installed programs' folder
    std::vector<std::string> alerts;
    bool quitRequested = false;
};

TEST_F(ControlAppShellTest, TheAboutAlertShowsTheInstalledVersion) {
    // The about text carries "2.0.0", the version passed in the dependencies.
    makeShell(false)->showHelp();
    EXPECT_EQ(alerts, std::vector<std::string>{"Lumeko助手|在家，就能轻松打印好照片。\n版本 2.0.0"});
}

TEST_F(ControlAppShellTest, CancellingTheQuestionRunsNothing) {
    // The script touches a file beside itself; if that file is missing, the script never ran.
    writeScript("touch \"$(dirname \"$0\")/ran\"");
    makeShell(false)->showUninstall();
    EXPECT_EQ(alerts, std::vector<std::string>{"卸载Lumeko助手？|卸载"});
    EXPECT_FALSE(std::filesystem::exists(programs.path() / "scripts/ran"));
}

TEST_F(ControlAppShellTest, AFailingScriptIsReportedAndTheAppStays) {
    // The script's stderr line becomes the failure alert's text.
    writeScript("echo '无法停止服务' >&2; exit 1");
    auto shell = makeShell(true);
    shell->showUninstall();
    // The uninstall runs asynchronously: the flag is set before the script finishes, and it clears
    // once the failure has been reported.
    EXPECT_TRUE(shell->isUninstalling());
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return alerts.size() == 2; }));
    EXPECT_EQ(alerts.back(), "卸载失败|无法停止服务");
    EXPECT_FALSE(quitRequested);
    EXPECT_FALSE(shell->isUninstalling());
}

TEST_F(ControlAppShellTest, ASuccessfulUninstallIsReportedAndQuits) {
    // The short sleep keeps the script running so the second request lands while the first is
    // under way; only one question appears in alerts.
    writeScript("sleep 0.1");
    auto shell = makeShell(true);
    shell->showUninstall();
    shell->showUninstall();   // a second request while it runs does nothing
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return quitRequested; }));
    EXPECT_EQ(alerts, (std::vector<std::string>{"卸载Lumeko助手？|卸载", "已卸载Lumeko助手|后台服务、主界面和菜单栏入口已移除。"}));
}

} // namespace
} // namespace zephrin
