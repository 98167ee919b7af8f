/*
 * Tests the queue monitor, which lists CUPS queues, gathers IPP state and physical device
 * evidence, writes statuses into a shared cached state and gates submissions on them.
 * MonitorFixture connects the monitor to lambdas over plain fields: the listed queues, IPP reasons
 * and states per queue, the URIs of present devices and an optional listing failure. Each lambda
 * counts its calls, so tests can see how often the monitor scanned, captured evidence live,
 * republished and settled. Time is the manual executor's elapsed virtual time added to a fixed
 * start, so advancing the executor both runs scheduled scans and moves the monitor's clock. Tests
 * change the fields, trigger a refresh or the readiness gate, and compare statuses, error codes,
 * texts and logged events.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQueueMonitor.hpp"
#include "RecordingPrintApplicationSupport.hpp"
#include "Support/ManualSerialExecutor.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

const TimePoint start = TimePoint(std::chrono::seconds(1'700'000'000));

// A monitor over queues, IPP states and physical evidence that the test sets, on the manual executor's
// virtual clock.
struct MonitorFixture {
    // The IPP answer for one queue: printer-state-reasons keywords and printer-state values, where
    // 3 is idle, 4 processing and 5 stopped in the IPP standard.
    struct IPPState {
        std::vector<std::string> reasons;
        std::vector<std::string> states;
    };

    // Both queues' device URIs are in presentDevices, so both start with physical evidence.
    std::vector<BridgeQueue> listed{{"Office", "Office", "LaserJet", "usb://HP/LaserJet"}, {"Lab", "Lab", "Photo", "usb://Canon/CP1500"}};
    // When set, the listing lambda throws with this text instead of returning the queues.
    std::optional<std::string> listingFailure;
    // Both queues start idle with no reasons, so the first scan finds both idle.
    std::map<std::string, IPPState> ipp{{"Office", {{"none"}, {"3"}}}, {"Lab", {{"none"}, {"3"}}}};
    std::vector<std::string> presentDevices{"usb://HP/LaserJet", "usb://Canon/CP1500"};
    // Call counters for the port lambdas; tests compare them to see which paths the monitor took.
    int scans = 0;
    int evidenceScans = 0;
    int liveCaptures = 0;
    int republished = 0;
    int settlements = 0;
    std::vector<std::string> failures;

    testing::RecordingPrintApplicationSupport recording;
    std::shared_ptr<testing::ManualSerialExecutor> executor = std::make_shared<testing::ManualSerialExecutor>();
    // The directory and the cached state are seeded from listed, so listed must stay declared
    // above them; later edits to listed reach the monitor only through a scan's replace call.
    std::shared_ptr<BridgeQueueDirectory> directory = std::make_shared<BridgeQueueDirectory>(listed);
    std::shared_ptr<CachedBridgeState> cachedState = std::make_shared<CachedBridgeState>(listed);
    // evidencePort and refreshPort are called while the monitor is built; their lambdas capture
    // this and read the fields only when they are called.
    std::shared_ptr<PrintQueueMonitor> monitor = std::make_shared<PrintQueueMonitor>(
        directory, cachedState, evidencePort(), refreshPort(), executor, [this] { return now(); }, recording.support());

    // Virtual time is the executor's elapsed duration added to start, so advancing the executor
    // also moves the monitor's clock.
    TimePoint now() const { return start + std::chrono::duration_cast<std::chrono::system_clock::duration>(executor->elapsed()); }

    // Only the device URIs are set; the other two evidence fields stay empty.
    PhysicalPrinterEvidenceSnapshot present() const { return PhysicalPrinterEvidenceSnapshot{presentDevices, {}, {}}; }

    PrintQueueEvidencePort evidencePort() {
        return PrintQueueEvidencePort{
            [this](const std::vector<BridgeQueue>&) {
                // Scan evidence is counted apart from live captures, so tests can tell the two
                // paths apart.
                ++evidenceScans;
                return present();
            },
            [this](const std::vector<std::string>&) {
                // Live capture for the named queues, reached from the readiness gate and from
                // explicit confirmation.
                ++liveCaptures;
                return present();
            },
            [this](const std::string& queueName, bool hasPhysicalEvidence) -> std::optional<IPPPrinterStateEvidence> {
                const auto found = ipp.find(queueName);
                // A queue missing from ipp gets no IPP evidence, which the tests below use as CUPS
                // not answering.
                if (found == ipp.end()) return std::nullopt;
                return IPPPrinterStateEvidence{found->second.reasons, found->second.states, hasPhysicalEvidence};
            }};
    }

    PrintApplicationQueueRefreshPort refreshPort() {
        return PrintApplicationQueueRefreshPort{
            [this] {
                ++scans;
                // The exception's text is what the failure callback and the stale-directory event
                // carry.
                if (listingFailure) throw std::runtime_error(*listingFailure);
                return listed;
            },
            [this](const std::vector<BridgeQueue>& queues) { directory->replace(queues); },
            [this] { ++republished; },
            [this](const std::string& description) { failures.push_back(description); },
            [this] { ++settlements; }};
    }

    // The refusal of the readiness gate, or none when the queue may print.
    std::optional<PrintApplicationError> readiness(const std::string& queueName) {
        // Turns the gate's thrown refusal into a value; any other exception still propagates.
        try {
            monitor->assertQueueReadyForSubmit(queueName);
        } catch (const PrintApplicationError& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST(PrintQueueMonitorTest, ScansAtOnceThenAfterThreeSecondsAndEveryFifteen) {
    MonitorFixture fixture;
    // It is started twice, yet the counts below show a single schedule.
    fixture.monitor->startBackgroundScanner();
    fixture.monitor->startBackgroundScanner();
    // Runs only what is due now: the first scan, at start.
    fixture.executor->runDue();
    EXPECT_EQ(fixture.scans, 1);
    EXPECT_EQ(fixture.cachedState->lastScanAt(), start);
    // The second scan comes three seconds after the first; later scans come every fifteen seconds.
    fixture.executor->advance(3s);
    EXPECT_EQ(fixture.scans, 2);
    fixture.executor->advance(30s);
    EXPECT_EQ(fixture.scans, 4);   // at 18 and 33 seconds
    EXPECT_EQ(fixture.republished, 4);
    EXPECT_EQ(fixture.evidenceScans, 4);   // one evidence scan for all queues per scan
    // Scans never call the live capture.
    EXPECT_EQ(fixture.liveCaptures, 0);
    EXPECT_EQ(fixture.cachedState->statuses(),
              (std::map<std::string, QueueStatus>{{"Office", QueueStatus::idle}, {"Lab", QueueStatus::idle}}));
}

TEST(PrintQueueMonitorTest, ScansFollowEachQueueThroughItsStates) {
    MonitorFixture fixture;
    struct Step {
        const char* name;
        std::function<void(MonitorFixture&)> change;
        std::map<std::string, QueueStatus> statuses;
    };
    // Each step changes the fakes, then one refresh must give exactly these statuses, and changes
    // build up from step to step; state 5 with no reason still reads as paused, and a missing
    // device URI makes Lab offline although its IPP state says paused.
    const std::vector<Step> steps{
        {"ready", [](MonitorFixture&) {}, {{"Office", QueueStatus::idle}, {"Lab", QueueStatus::idle}}},
        {"paused", [](MonitorFixture& f) { f.ipp["Lab"] = {{"paused"}, {"5"}}; }, {{"Office", QueueStatus::idle}, {"Lab", QueueStatus::paused}}},
        {"printing", [](MonitorFixture& f) { f.ipp["Office"] = {{"none"}, {"4"}}; },
         {{"Office", QueueStatus::printing}, {"Lab", QueueStatus::paused}}},
        {"stopped", [](MonitorFixture& f) { f.ipp["Office"] = {{"none"}, {"5"}}; },
         {{"Office", QueueStatus::paused}, {"Lab", QueueStatus::paused}}},
        {"unplugged", [](MonitorFixture& f) { f.presentDevices = {"usb://HP/LaserJet"}; },
         {{"Office", QueueStatus::paused}, {"Lab", QueueStatus::offline}}},
        {"gone", [](MonitorFixture& f) { f.listed.pop_back(); }, {{"Office", QueueStatus::paused}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(fixture);
        fixture.monitor->refreshQueueCache();
        // Comparing the whole map also checks that a queue dropped from the listing leaves the
        // cached statuses.
        EXPECT_EQ(fixture.cachedState->statuses(), step.statuses);
    }
    EXPECT_EQ(fixture.directory->orderedQueues().size(), 1u);
    // Inspecting a queue the directory no longer holds gives offline, with the not-found key and
    // its text.
    const QueueInspection gone = fixture.monitor->currentQueueInspection("Lab", std::nullopt);
    EXPECT_EQ(gone.status, QueueStatus::offline);
    EXPECT_EQ(gone.messageKey, QueueInspectionMessageKey::queueNotFound);
    EXPECT_EQ(gone.message, "Mac 上未找到这台打印机队列，请重新选择打印机。");
}

TEST(PrintQueueMonitorTest, AFailedListingKeepsTheDirectoryAndInspectsItsQueuesAgain) {
    MonitorFixture fixture;
    fixture.monitor->refreshQueueCache();
    fixture.listingFailure = "lpstat failed";
    fixture.ipp["Office"] = {{"none"}, {"4"}};
    fixture.presentDevices = {"usb://HP/LaserJet"};   // the Lab printer is unplugged meanwhile
    // No background scanner runs here, so advancing only moves the clock that the failed scan
    // stamps.
    fixture.executor->advance(20s);
    // The listing throws, but the queues of the last good listing are still inspected with the new
    // IPP state and evidence.
    fixture.monitor->refreshQueueCache();

    EXPECT_EQ(fixture.failures, (std::vector<std::string>{"lpstat failed"}));
    EXPECT_EQ(fixture.directory->orderedQueues(), fixture.listed);
    EXPECT_EQ(fixture.cachedState->statuses(),
              (std::map<std::string, QueueStatus>{{"Office", QueueStatus::printing}, {"Lab", QueueStatus::offline}}));
    // The failed scan still counts as a scan: it is stamped, captures evidence and republishes.
    EXPECT_EQ(fixture.cachedState->lastScanAt(), start + 20s);
    EXPECT_EQ(fixture.evidenceScans, 2);
    EXPECT_EQ(fixture.republished, 2);
    // A scan that could not reach CUPS does not ask it about jobs either.
    EXPECT_EQ(fixture.settlements, 1);
    const auto events = fixture.recording.logs();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "queue_directory_stale");
    EXPECT_EQ(events.back().message, "lpstat failed");

    // The gate judges the statuses of that scan.
    const auto refusal = fixture.readiness("Office");
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->code(), PrintApplicationErrorCode::printerBusy);
    EXPECT_EQ(fixture.liveCaptures, 0);
}

// A printing that the bridge raised at acceptance, or whose job it saw end, is checked live before it
// refuses a phone, once per such event and at most once a second; a printing that a scan or a live
// inspection saw is trusted as it is.
TEST(PrintQueueMonitorTest, AnUnconfirmedPrintingIsCheckedLiveBeforeItRefusesAnyone) {
    MonitorFixture fixture;
    fixture.monitor->refreshQueueCache();
    // Marks Office printing without a scan having seen it; this is the unconfirmed kind that the
    // gate checks live.
    fixture.cachedState->raiseToPrinting("Office");

    // CUPS has finished: the raised printing gives way to the live idle, which then stands.
    EXPECT_EQ(fixture.readiness("Office"), std::nullopt);
    EXPECT_EQ(fixture.liveCaptures, 1);
    EXPECT_EQ(fixture.cachedState->statuses().at("Office"), QueueStatus::idle);
    // Once a live inspection has made the queue idle, it is not checked again.
    EXPECT_EQ(fixture.readiness("Office"), std::nullopt);
    EXPECT_EQ(fixture.liveCaptures, 1);

    // Raised again while CUPS really prints: busy, confirmed by that inspection, and it stands.
    fixture.ipp["Office"] = {{"none"}, {"4"}};
    fixture.cachedState->raiseToPrinting("Office");
    // The live check sees state 4, so the refusal stands and the printing counts as confirmed.
    const auto busy = fixture.readiness("Office");
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->code(), PrintApplicationErrorCode::printerBusy);
    EXPECT_EQ(fixture.liveCaptures, 2);
    EXPECT_FALSE(fixture.cachedState->isPrintingUnconfirmed("Office"));
    fixture.executor->advance(2s);
    // Two seconds later the confirmed printing still refuses, without a new capture.
    EXPECT_TRUE(fixture.readiness("Office").has_value());
    EXPECT_EQ(fixture.liveCaptures, 2);

    // The bridge saw its job end: the printing is checked again at once, and CUPS is idle now.
    fixture.ipp["Office"] = {{"none"}, {"3"}};
    // Ending the bridge's job makes Office's printing unconfirmed again, so the next gate call
    // inspects at once and finds idle.
    fixture.monitor->noteBridgeJobFinished("Office");
    EXPECT_EQ(fixture.readiness("Office"), std::nullopt);
    EXPECT_EQ(fixture.liveCaptures, 3);

    // A scan's printing is not checked live, nor is a queue that is not printing.
    fixture.ipp["Office"] = {{"none"}, {"4"}};
    fixture.monitor->refreshQueueCache();
    fixture.ipp["Office"] = {{"none"}, {"3"}};
    // The finish is noted on Lab, which is not printing, so Office keeps the printing the scan
    // confirmed.
    fixture.monitor->noteBridgeJobFinished("Lab");
    EXPECT_TRUE(fixture.readiness("Office").has_value());
    EXPECT_EQ(fixture.readiness("Lab"), std::nullopt);
    EXPECT_EQ(fixture.liveCaptures, 3);
}

// Requests that meet an unconfirmed printing at once share one live inspection per second.
TEST(PrintQueueMonitorTest, AnUnconfirmedPrintingIsInspectedAtMostOnceASecond) {
    MonitorFixture fixture;
    fixture.monitor->refreshQueueCache();
    fixture.cachedState->raiseToPrinting("Office");
    // Another request claimed this second's inspection and has not answered yet.
    ASSERT_TRUE(fixture.cachedState->claimLiveInspection("Office", PrintQueueMonitor::unconfirmedPrintingRecheckInterval, fixture.now()));
    const auto refusal = fixture.readiness("Office");
    ASSERT_TRUE(refusal.has_value());
    // Without its own inspection, the gate refuses and the unconfirmed printing stands.
    EXPECT_EQ(refusal->code(), PrintApplicationErrorCode::printerBusy);
    // Confirmation inside the same interval is also held back by the claim.
    fixture.monitor->confirmUnconfirmedPrinting("Office");
    EXPECT_EQ(fixture.liveCaptures, 0);

    // Once the interval has passed, confirmation can claim the inspection; it captures live and
    // finds idle.
    fixture.executor->advance(1s);
    fixture.monitor->confirmUnconfirmedPrinting("Office");
    EXPECT_EQ(fixture.liveCaptures, 1);
    EXPECT_EQ(fixture.cachedState->statuses().at("Office"), QueueStatus::idle);
}

TEST(PrintQueueMonitorTest, ReadinessGateRefusesEveryStateButIdleWithItsCodeAndText) {
    struct Case {
        QueueStatus cached;
        std::optional<PrintApplicationErrorCode> code;
        std::string text;
    };
    // Cached statuses are set directly with no unconfirmed mark, so none is checked live; each
    // refusal has its own code and public text and no diagnostic.
    const std::vector<Case> cases{
        {QueueStatus::idle, std::nullopt, ""},
        {QueueStatus::printing, PrintApplicationErrorCode::printerBusy, "Mac 当前正在使用这台打印机，请等待打印机空闲后再提交。"},
        {QueueStatus::paused, PrintApplicationErrorCode::printerPaused, "打印机已暂停，请在打印机或 Mac 上恢复后会自动继续跟踪。"},
        {QueueStatus::searching, PrintApplicationErrorCode::printerSearching,
         "Mac 当前仍在查找这台打印机，任务不会真正开始打印。请改选当前可用的 USB 队列，或先在 Mac 上恢复这台网络打印机。"},
        {QueueStatus::offline, PrintApplicationErrorCode::printerOffline, "Mac 当前检测到这台打印机处于离线状态，请先恢复打印机连接后再提交。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.cached)));
        // A fresh fixture per case keeps statuses and logs from earlier cases out.
        MonitorFixture fixture;
        fixture.cachedState->update({{"Office", c.cached}}, start);
        const auto refusal = fixture.readiness("Office");
        EXPECT_EQ(fixture.liveCaptures, 0);
        EXPECT_EQ(refusal.has_value(), c.code.has_value());
        // Idle passes the gate, so there is nothing more to check.
        if (!refusal || !c.code) continue;
        EXPECT_EQ(refusal->code(), *c.code);
        EXPECT_EQ(refusal->publicMessage(), c.text);
        EXPECT_EQ(refusal->diagnosticMessage(), std::nullopt);
        // The gate logs its inspection last, with the cached status as raw text.
        const auto inspection = fixture.recording.logs().back();
        EXPECT_EQ(inspection.name, "submission_queue_inspection");
        EXPECT_EQ(inspection.fields.at("queueInspectionStatus"), rawValue(c.cached));
    }
}

TEST(PrintQueueMonitorTest, LiveInspectionJudgesByIPPStateAndPhysicalEvidence) {
    MonitorFixture fixture;
    // An unknown cached status is not trusted, so the gate inspects live.
    fixture.cachedState->update({{"Office", QueueStatus::unknown}}, start);

    // An unknown cached status is inspected live: CUPS cannot answer, the printer is present.
    fixture.ipp.erase("Office");
    auto refusal = fixture.readiness("Office");
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->code(), PrintApplicationErrorCode::printerUnavailable);
    EXPECT_EQ(fixture.monitor->currentQueueInspection("Office", std::nullopt).message, "Lumeko助手暂时无法读取 Mac 打印队列状态。");

    // Nor is the printer present: offline.
    fixture.presentDevices.clear();
    const QueueInspection offline = fixture.monitor->currentQueueInspection("Office", std::nullopt);
    EXPECT_EQ(offline.status, QueueStatus::offline);
    EXPECT_EQ(offline.message, "Mac 当前连接不到打印机，请检查打印机电源、USB 或网络连接。");

    // A paused printer's live verdict carries its rule and the text of its key.
    fixture.presentDevices = {"usb://HP/LaserJet"};
    // Reason media-empty with state 5 gives the paused code, the out-of-paper text and the rule ID
    // logged with it.
    fixture.ipp["Office"] = {{"media-empty"}, {"5"}};
    refusal = fixture.readiness("Office");
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->code(), PrintApplicationErrorCode::printerPaused);
    EXPECT_EQ(refusal->publicMessage(), "打印机缺纸，请放入对应纸张后会自动恢复打印。");
    EXPECT_EQ(fixture.recording.logs().back().fields.at("queueRuleID"), "ipp.media_empty");
}

TEST(PrintQueueMonitorTest, InspectionFromACachedStatusFollowsItsTable) {
    struct Case {
        QueueStatus status;
        std::optional<std::string> reasonCode;
        bool recoverable;
        std::optional<QueueInspectionMessageKey> key;
    };
    // Only paused and offline are recoverable, and that one flag fills both recoverable fields;
    // idle has no reason code, and only paused, searching and offline have a message key.
    const std::vector<Case> cases{
        {QueueStatus::idle, std::nullopt, false, std::nullopt},
        {QueueStatus::printing, "busy", false, std::nullopt},
        {QueueStatus::paused, "paused", true, QueueInspectionMessageKey::paused},
        {QueueStatus::searching, "searching", false, QueueInspectionMessageKey::searching},
        {QueueStatus::offline, "offline", true, QueueInspectionMessageKey::offline},
        {QueueStatus::unknown, "unknown", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.status)));
        EXPECT_EQ(PrintQueueMonitor::queueInspection(c.status),
                  (QueueInspection{c.status, c.reasonCode, std::nullopt, c.recoverable, c.recoverable, c.key, std::nullopt}));
    }
}

} // namespace
} // namespace zephrin
