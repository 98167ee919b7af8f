/*
 * Tests CachedBridgeState, which holds the statuses and time of the last scan and, from them,
 * answers recent statuses, discoverable queues and snapshot rows sorted by display name. Between
 * scans it tracks queues raised to printing, printing that is not yet confirmed and when each
 * queue may next be inspected live; a scan or a live verdict settles these. The last tests cover
 * the free label functions, the inspection message mapper and the case-blind, digit-aware sort
 * used for ordering.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/CachedBridgeState.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/LocalizedStandardOrder.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

// A fixed clock reading, so every age below is an exact offset from it.
const TimePoint scanTime = TimePoint(std::chrono::seconds(1'700'000'000));

const BridgeQueue office{"Office", "Office 10", "HP LaserJet", "usb://HP/LaserJet"};
// Display names Office 9 and Office 10 test numeric ordering; home, below, has no device URI.
const BridgeQueue lab{"Lab", "Office 9", "Canon SELPHY CP1500", "ipps://lab.local"};
const BridgeQueue home{"Home", "Home", "Epson", std::nullopt};

TEST(CachedBridgeStateTest, BeforeTheFirstScanNothingIsRecentOrDiscoverable) {
    const CachedBridgeState state({office, lab});
    EXPECT_EQ(state.recentStatus("Office", 30s, scanTime), std::nullopt);
    EXPECT_TRUE(state.discoverableQueues({office, lab}).empty());
    // The second argument names the queues that have jobs; such a queue shows printing even with
    // no scan.
    const auto rows = state.snapshotQueues({office, lab}, {"Lab"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].queueName, "Lab");   // "Office 9" sorts before "Office 10"
    EXPECT_EQ(rows[0].status, QueueStatus::printing);
    EXPECT_EQ(rows[1].status, QueueStatus::unknown);
}

TEST(CachedBridgeStateTest, AScanReplacesEveryStatusAndIsRecentForItsMaximumAge) {
    CachedBridgeState state({office, lab, home});
    state.update({{"Office", QueueStatus::idle}, {"Lab", QueueStatus::paused}}, scanTime);
    // Exactly the maximum age still counts as recent; one millisecond more, on the next line, does
    // not.
    EXPECT_EQ(state.recentStatus("Office", 30s, scanTime + 30s), QueueStatus::idle);
    EXPECT_EQ(state.recentStatus("Office", 30s, scanTime + 30001ms), std::nullopt);
    EXPECT_EQ(state.recentStatus("Home", 30s, scanTime), std::nullopt);   // resolved after the scan: no status
    // Of the three, only office qualifies: lab was scanned paused and home was not scanned.
    EXPECT_EQ(state.discoverableQueues({home, office, lab}), (std::vector<BridgeQueue>{office}));

    const auto rows = state.snapshotQueues({office, lab, home}, {"Office", "Lab"});
    // Rows sort by display name: Home, then Office 9 (lab), then Office 10 (office); home has no
    // URI, so it gets the unknown-connection label.
    EXPECT_EQ(rows[0], (CachedBridgeQueueStatusSnapshot{"Home", "Home", "Epson", QueueStatus::unknown, "generic", "喷墨打印机", "未知连接"}));
    EXPECT_EQ(rows[1].status, QueueStatus::paused);     // a paused queue with jobs stays paused
    EXPECT_EQ(rows[2].status, QueueStatus::printing);   // an idle one with jobs shows printing
}

TEST(CachedBridgeStateTest, AcceptanceRaisesOneQueueToPrintingUnlessItNeedsAttention) {
    CachedBridgeState state({office, lab, home});
    state.update({{"Office", QueueStatus::idle}, {"Lab", QueueStatus::paused}}, scanTime);
    // Idle office becomes printing, paused lab stays paused and unscanned home becomes printing.
    for (const char* name : {"Office", "Lab", "Home"}) state.raiseToPrinting(name);
    EXPECT_EQ(state.statuses(), (std::map<std::string, QueueStatus>{
                                    {"Office", QueueStatus::printing}, {"Lab", QueueStatus::paused}, {"Home", QueueStatus::printing}}));
    // Raising does not move the scan time.
    EXPECT_EQ(state.lastScanAt(), scanTime);
}

TEST(CachedBridgeStateTest, ARaisedPrintingIsUnconfirmedUntilAScanOrALiveVerdict) {
    CachedBridgeState state({office, lab, home});
    state.update({{"Office", QueueStatus::idle}, {"Lab", QueueStatus::paused}, {"Home", QueueStatus::printing}}, scanTime);
    for (const char* name : {"Office", "Lab", "Home"}) state.raiseToPrinting(name);
    EXPECT_TRUE(state.isPrintingUnconfirmed("Office"));
    EXPECT_FALSE(state.isPrintingUnconfirmed("Lab"));    // paused stays paused
    EXPECT_FALSE(state.isPrintingUnconfirmed("Home"));   // the scan saw it printing

    // A live verdict settles one queue and keeps the scan time.
    state.recordLiveStatus("Office", QueueStatus::idle);
    EXPECT_FALSE(state.isPrintingUnconfirmed("Office"));
    // The live verdict counts as recent against the last scan time.
    EXPECT_EQ(state.recentStatus("Office", 30s, scanTime + 1s), QueueStatus::idle);
    EXPECT_EQ(state.lastScanAt(), scanTime);

    // A finished job makes a printing unconfirmed, and only a printing; a scan confirms everything.
    for (const char* name : {"Office", "Lab", "Home"}) state.markPrintingUnconfirmed(name);
    EXPECT_FALSE(state.isPrintingUnconfirmed("Office"));
    EXPECT_FALSE(state.isPrintingUnconfirmed("Lab"));
    EXPECT_TRUE(state.isPrintingUnconfirmed("Home"));
    state.raiseToPrinting("Office");
    state.update({{"Office", QueueStatus::printing}, {"Home", QueueStatus::printing}}, scanTime + 15s);
    EXPECT_FALSE(state.isPrintingUnconfirmed("Office"));
    EXPECT_FALSE(state.isPrintingUnconfirmed("Home"));
}

TEST(CachedBridgeStateTest, OneLiveInspectionPerQueueAndInterval) {
    CachedBridgeState state({office, lab});
    // Intervals are tracked per queue: a second claim for office 999 ms later fails, while lab's
    // first claim succeeds.
    EXPECT_TRUE(state.claimLiveInspection("Office", 1s, scanTime));
    EXPECT_FALSE(state.claimLiveInspection("Office", 1s, scanTime + 999ms));
    EXPECT_TRUE(state.claimLiveInspection("Lab", 1s, scanTime + 999ms));
    // Exactly one interval after the last claim is enough.
    EXPECT_TRUE(state.claimLiveInspection("Office", 1s, scanTime + 1s));
    EXPECT_FALSE(state.claimLiveInspection("Office", 1s, scanTime + 1500ms));
    // A time before the last claim succeeds and becomes the new last claim, which is why the
    // repeat on the next line fails.
    EXPECT_TRUE(state.claimLiveInspection("Office", 1s, scanTime - 1h));   // a clock set back does not lock it out

    // A raise, or a printing newly unconfirmed, is news: the next inspection need not wait.
    EXPECT_FALSE(state.claimLiveInspection("Office", 1s, scanTime - 1h));
    state.raiseToPrinting("Office");
    EXPECT_TRUE(state.claimLiveInspection("Office", 1s, scanTime - 1h));
    state.recordLiveStatus("Office", QueueStatus::printing);
    state.markPrintingUnconfirmed("Office");
    EXPECT_TRUE(state.claimLiveInspection("Office", 1s, scanTime - 1h));
    // Marking only counts as news when it changes a confirmed printing into an unconfirmed one.
    state.markPrintingUnconfirmed("Office");   // already unconfirmed: no news
    EXPECT_FALSE(state.claimLiveInspection("Office", 1s, scanTime - 1h));
}

TEST(CachedBridgeStateTest, PrinterTypeAndConnectionLabels) {
    struct Case {
        BridgeQueue queue;
        std::string type;
        std::string connection;
    };
    const std::vector<Case> cases{
        {{"LaserJet_Pro", "Office", "", "USB://HP/x"}, "激光打印机", "USB 连接"},
        {{"Photo", "Photo", "Canon SELPHY CP1500", "ipps://photo.local"}, "热升华打印机", "网络连接"},
        {{"Ink", "Ink", "Canon PIXMA", "dnssd://x"}, "喷墨打印机", "网络连接"},
        {{"Plain", "Plain", "Generic", "file:/dev/null"}, "打印机", "未知连接"},
        {{"Blank", "Blank", "激光", "   "}, "激光打印机", "未知连接"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue.queueName);
        EXPECT_EQ(printerTypeLabel(c.queue), c.type);
        EXPECT_EQ(connectionLabel(c.queue.deviceURI), c.connection);
    }
    EXPECT_EQ(connectionLabel(std::nullopt), "未知连接");
    EXPECT_EQ(QueueInspectionMessageMapper::message(QueueInspectionMessageKey::queueNotFound), "Mac 上未找到这台打印机队列，请重新选择打印机。");
}

TEST(LocalizedStandardOrderTest, IgnoresCaseAndComparesDigitRunsByValueInEveryLocale) {
    // The tests run in the C locale, whose collation rules would put every capital first.
    EXPECT_EQ(sortedInLocalizedStandardOrder({"PageSize", "media", "Option10", "option9", "Zebra", "apple"}),
              (std::vector<std::string>{"apple", "media", "option9", "Option10", "PageSize", "Zebra"}));
    // Neither order is less, so names that differ only in case count as equal.
    EXPECT_FALSE(localizedStandardLess("Office", "office"));
    EXPECT_FALSE(localizedStandardLess("office", "Office"));
}

} // namespace
} // namespace zephrin
