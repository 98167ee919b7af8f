/*
 * Drives the state reducer functions. Each takes a snapshot by reference and rewrites its fields
 * in place for one event: a healthy reply, a printer list, a printer read failure, a full or
 * transient health failure, or a stopped service. The tests pin the grace rule. After a healthy
 * answer, one failed check keeps the old display. A second failed check, or one that comes after
 * transient failures past the grace, clears the printers, the pairing state and the switch at
 * once. healthy() builds the common starting snapshot by applying a healthy reply and then two
 * printers.
 */
#include <gtest/gtest.h>

#include "ZephrinMacControlSurface/CoreModule/MacControlStateSnapshot.hpp"

namespace zephrin {
namespace {

using namespace MacControlStateReducer;

// The queue name is also used as the second field, and every printer is idle with no last print
// time.
MacControlPrinterSummary printer(const std::string& queue) { return {queue, queue, "m", "idle", "p", "t", "USB", std::nullopt}; }

MacControlStateSnapshot healthy() {
    MacControlStateSnapshot snapshot;
    applyingHealthyService(BridgeHealthResponse{"ok", "1.2.3", 5}, snapshot);
    // A limit of 12 is above the two printers, so both are kept.
    applyingPrinters({printer("A"), printer("B")}, 12, snapshot);
    // Pairing state and banner are set last, so the tests can see whether later steps keep or
    // clear them.
    snapshot.pairingState = MacControlPairingState{};
    snapshot.pairingBanner = "pairing problem";
    return snapshot;
}

// Checks every field that a final failure clears, and that the banner carries the failure's own
// message.
void expectFullyFailed(const MacControlStateSnapshot& snapshot, const std::string& banner) {
    EXPECT_FALSE(snapshot.serviceIsRunning);
    EXPECT_FALSE(snapshot.serviceSwitchIsOn);
    EXPECT_FALSE(snapshot.hasHealthySnapshot);
    EXPECT_TRUE(snapshot.printers.empty());
    EXPECT_FALSE(snapshot.pairingState);
    EXPECT_FALSE(snapshot.pairingBanner);
    EXPECT_EQ(snapshot.banner, banner);
}

TEST(MacControlReducerTest, AHealthyAnswerShowsTheServiceRunningAndKeepsPrintersAndPairingBanner) {
    MacControlStateSnapshot snapshot = healthy();
    snapshot.banner = "old";
    // With no version and no uptime, the version becomes the unknown-version text. The old banner
    // is cleared, and the printers from before stay.
    applyingHealthyService(BridgeHealthResponse{"ok", std::nullopt, std::nullopt}, snapshot);
    EXPECT_EQ(snapshot.version, "未知版本");
    EXPECT_EQ(snapshot.serviceTitle, "Lumeko助手正在运行");
    EXPECT_EQ(snapshot.serviceDetail, "Lumeko助手正在运行，已启用安全配对。");
    EXPECT_EQ(snapshot.serviceState, MacControlServiceState::running);
    EXPECT_FALSE(snapshot.banner);
    EXPECT_EQ(snapshot.printers.size(), 2u);
    EXPECT_EQ(snapshot.pairingBanner, "pairing problem");
}

TEST(MacControlReducerTest, ANeverHealthySnapshotFailsFullyAtOnce) {
    // A snapshot that was never healthy has no grace, so its first failure is final.
    MacControlStateSnapshot snapshot;
    applyingHealthFailure("down", MacControlServiceState::offline, snapshot);
    expectFullyFailed(snapshot, "down");
    EXPECT_EQ(snapshot.serviceTitle, "Lumeko助手已关闭");
    EXPECT_EQ(snapshot.serviceDetail, "开启后，iPhone 可以通过这台 Mac 使用打印机。");
}

TEST(MacControlReducerTest, OneMissedHealthCheckAfterAHealthyAnswerDoesNotFlickerToFailed) {
    MacControlStateSnapshot snapshot = healthy();
    const MacControlStateSnapshot before = snapshot;
    // The first failure after a healthy answer keeps the switch, the title, the printers and the
    // pairing state, and shows no banner. Only the detail changes, to the transient text counting
    // the two printers.
    applyingHealthFailure("down", MacControlServiceState::offline, snapshot);
    EXPECT_TRUE(snapshot.serviceIsRunning);
    EXPECT_TRUE(snapshot.serviceSwitchIsOn);
    EXPECT_EQ(snapshot.serviceTitle, before.serviceTitle);
    EXPECT_EQ(snapshot.printers, before.printers);
    EXPECT_EQ(snapshot.pairingState, before.pairingState);
    EXPECT_FALSE(snapshot.banner);
    EXPECT_EQ(snapshot.serviceDetail, "已发现 2 台 Mac 打印设备，正在后台复查。");
    // A second failure is final and takes the state passed with it, here error, together with that
    // state's own title and detail.
    applyingHealthFailure("down", MacControlServiceState::error, snapshot);
    expectFullyFailed(snapshot, "down");
    EXPECT_EQ(snapshot.serviceState, MacControlServiceState::error);
    EXPECT_EQ(snapshot.serviceTitle, "Lumeko助手状态异常");
    EXPECT_EQ(snapshot.serviceDetail, "请重新开启助手。");
}

TEST(MacControlReducerTest, TransientFailuresKeepTheServiceRunningAndShowTheBannerFromTheThird) {
    MacControlStateSnapshot snapshot = healthy();
    // Transient failures never turn the switch off or leave the running state. The banner appears
    // only from the third failure on.
    for (int failure = 1; failure <= 4; ++failure) {
        SCOPED_TRACE(failure);
        applyingTransientHealthFailure("slow", snapshot);
        EXPECT_TRUE(snapshot.serviceSwitchIsOn);
        EXPECT_EQ(snapshot.serviceState, MacControlServiceState::running);
        EXPECT_EQ(snapshot.banner.has_value(), failure >= 3);
    }
    // The healthy flag stays, but the count is past the grace: the next full failure is final.
    applyingHealthFailure("down", MacControlServiceState::offline, snapshot);
    expectFullyFailed(snapshot, "down");
}

TEST(MacControlReducerTest, AFailureWithACheckingOrRunningFinalStateUsesTheStoppedTexts) {
    // Checking and running, when passed as the final state, both get the stopped title, while the
    // state field takes what was passed.
    for (const MacControlServiceState state : {MacControlServiceState::checking, MacControlServiceState::running}) {
        MacControlStateSnapshot snapshot;
        applyingHealthFailure("x", state, snapshot);
        EXPECT_EQ(snapshot.serviceState, state);
        EXPECT_EQ(snapshot.serviceTitle, "Lumeko助手已关闭");
    }
}

TEST(MacControlReducerTest, PrinterLimitKeepsTheFirstPrintersAndANegativeLimitKeepsNone) {
    const std::vector<MacControlPrinterSummary> list{printer("A"), printer("B"), printer("C")};
    // Each pair is a limit and the number of printers kept: 0 keeps none, 2 keeps the first two,
    // 12 keeps all three, and -1 keeps none rather than being read as a huge unsigned limit.
    const std::vector<std::pair<std::int64_t, std::size_t>> cases{{0, 0}, {2, 2}, {12, 3}, {-1, 0}};
    for (const auto& [limit, kept] : cases) {
        SCOPED_TRACE(limit);
        MacControlStateSnapshot snapshot = healthy();
        applyingPrinters(list, limit, snapshot);
        ASSERT_EQ(snapshot.printers.size(), kept);
        if (kept > 0) {
            EXPECT_EQ(snapshot.printers.front().queueName, "A");
        }
        EXPECT_EQ(snapshot.serviceDetail,
                  kept == 0 ? "Lumeko助手正在运行，暂未发现可用打印机。" : "已发现 " + std::to_string(kept) + " 台 Mac 打印设备。");
    }
}

TEST(MacControlReducerTest, StoppedServiceAndPrinterReadFailure) {
    MacControlStateSnapshot snapshot = healthy();
    // A printer read failure clears the list, but the service stays running.
    applyingPrinterReadFailure(snapshot);
    EXPECT_TRUE(snapshot.printers.empty());
    EXPECT_EQ(snapshot.serviceDetail, "Lumeko助手正在运行，但暂时无法读取打印机列表。");
    EXPECT_TRUE(snapshot.serviceIsRunning);
    snapshot.banner = "x";
    snapshot.transientHealthFailureCount = 4;
    // A stop resets the failure count to zero and clears both banners and the healthy flag, so the
    // snapshot starts over as one that has never been healthy.
    applyingStoppedService(snapshot);
    EXPECT_EQ(snapshot.serviceState, MacControlServiceState::offline);
    EXPECT_EQ(snapshot.transientHealthFailureCount, 0);
    EXPECT_FALSE(snapshot.banner);
    EXPECT_FALSE(snapshot.hasHealthySnapshot);
    EXPECT_FALSE(snapshot.pairingBanner);
}

TEST(MacControlReducerTest, PrinterStatusCheckingTimesOutExactlyAtTheTimeout) {
    const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1000));
    // With no start time there is never a timeout.
    EXPECT_FALSE(isPrinterStatusCheckingTimedOut(std::nullopt, start, 60));
    // The boundary is inclusive: exactly 60 seconds after the start counts as timed out, and 1 ms
    // less does not.
    EXPECT_TRUE(isPrinterStatusCheckingTimedOut(start, start + std::chrono::seconds(60), 60));
    EXPECT_FALSE(isPrinterStatusCheckingTimedOut(start, start + std::chrono::seconds(60) - std::chrono::milliseconds(1), 60));
}

} // namespace
} // namespace zephrin
