#include "PrintJobServicesTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using State = BridgeJobState;
using Code = PrintApplicationErrorCode;
using Operation = testing::FakePrintSystemPort::Operation;
using testing::PrintJobServicesFixture;
using testing::printApplicationErrorOf;
using Record = BridgeDurablePrintJobRecord;

constexpr const char* taggedName = "Holiday [ZR-0123456789abcdef]";

// Puts a job into the fake CUPS queue and answers its identifier.
std::string cupsJob(PrintJobServicesFixture& fixture, const std::string& name = taggedName, const std::string& queue = "Office") {
    return fixture.port->submitDocuments(queue, {{"/tmp/page-1.jpg", "image/jpeg"}}, name, {}, 1, true).jobID;
}

// The tracker's job as a test sets it up: tracked by the bridge under the name of its CUPS job, then
// updated as given.
void trackAs(PrintJobServicesFixture& fixture, const std::string& jobID, std::int64_t pages,
             std::vector<std::pair<State, std::optional<bool>>> updates, const std::string& name = taggedName) {
    BridgeJobTrackingValues values;
    values.queueName = "Office";
    values.jobID = jobID;
    values.jobName = name;
    values.estimatedPages = pages;
    fixture.tracker->track(values);
    for (const auto& [state, observed] : updates) fixture.tracker->update("Office", jobID, state, observed);
}

// A durable job of the "Office" queue, accepted and not yet handed to CUPS, with its documents.
Record durableJob(PrintJobServicesFixture& fixture, const std::string& id, const std::string& submissionID,
                  std::vector<Record::Document> documents = {}, std::int64_t copies = 1, const std::string& name = taggedName) {
    return fixture.durableStore->createIfAbsent(id, [&](auto at) {
        Record made;
        made.helperJobID = id;
        made.submissionID = submissionID;
        made.stagingDirectoryPath = (fixture.jobs() / ("job-" + submissionID)).string();
        made.queueName = "Office";
        made.jobName = name;
        made.documents = std::move(documents);
        made.copies = copies;
        made.createdAt = made.updatedAt = at;
        return made;
    });
}

TEST(BridgeJobStatusServiceTest, ACUPSJobIsJudgedByTheFirstRuleThatMatches) {
    enum class InCUPS { active, completed, canceled, aborted, refused, stoppedForThePrinter, absent };
    struct Case {
        std::string name;
        InCUPS inCUPS;
        QueueStatus queue;
        // The tracked job: its pages and the updates it saw, and how long ago it was tracked.
        std::optional<std::vector<std::pair<State, std::optional<bool>>>> tracked;
        std::chrono::seconds age;
        State state;
        std::string message;
        std::optional<std::string> reasonCode;
        bool observed;
        std::optional<State> trackerState;   // none: the tracker holds no job afterwards
    };
    const std::vector<Case> cases = {
        {"cancelled", InCUPS::active, QueueStatus::idle, {{{State::failed, true}}}, 10s, State::failed, "当前打印任务已取消。", "unknown", true,
         State::failed},
        {"active on a paused queue", InCUPS::active, QueueStatus::paused, std::nullopt, 0s, State::paused,
         "打印机已暂停，请在打印机或 Mac 上恢复后会自动继续跟踪。", "paused", true, State::paused},
        {"stalled", InCUPS::active, QueueStatus::idle, {{}}, 100s, State::paused,
         "Mac 已接收打印任务，但打印机一直没有开始执行。请检查纸张类型、纸张尺寸和打印机连接，必要时结束任务后重新提交。", "queue-stalled", true,
         State::paused},
        {"waiting", InCUPS::active, QueueStatus::idle, {{}}, 30s, State::queued, "打印任务已进入队列，等待打印机开始执行。", std::nullopt, true,
         State::queued},
        {"printing", InCUPS::active, QueueStatus::printing, {{}}, 100s, State::printing, "打印机正在执行当前任务。", std::nullopt, true,
         State::printing},
        {"gone from a paused queue", InCUPS::absent, QueueStatus::paused, {{}}, 0s, State::paused,
         "打印机已暂停，请在打印机或 Mac 上恢复后会自动继续跟踪。", "paused", false, State::paused},
        {"searching", InCUPS::absent, QueueStatus::searching, std::nullopt, 0s, State::queued, "打印机正在查找设备，任务仍在队列中等待。",
         "searching", false, State::queued},
        {"queue printing", InCUPS::absent, QueueStatus::printing, std::nullopt, 0s, State::printing, "打印机仍在处理当前任务，请等待打印完成。",
         std::nullopt, false, State::printing},
        {"completed", InCUPS::completed, QueueStatus::idle, {{}}, 0s, State::completed, "打印机已完成当前任务。", std::nullopt, true,
         State::completed},
        {"just sent", InCUPS::absent, QueueStatus::idle, {{}}, 10s, State::printing, "打印任务已发送到打印机，正在等待输出完成。", std::nullopt,
         false, State::printing},
        {"never seen", InCUPS::absent, QueueStatus::idle, std::nullopt, 0s, State::unknown, "当前暂时还拿不到更精确的队列状态，请稍后重试。",
         std::nullopt, false, std::nullopt},
        {"completed before", InCUPS::absent, QueueStatus::idle, {{{State::completed, true}}}, 100s, State::completed, "打印机已完成当前任务。",
         std::nullopt, false, State::completed},
        {"seen printing twice, now gone", InCUPS::absent, QueueStatus::idle, {{{State::printing, true}, {State::printing, true}}}, 100s,
         State::completed, "打印机已完成当前任务。", std::nullopt, false, State::completed},
        {"seen printing once, now gone", InCUPS::absent, QueueStatus::idle, {{{State::printing, true}}}, 100s, State::printing,
         "打印机仍在处理当前任务，请等待打印完成。", std::nullopt, false, State::printing},
        {"queued, now gone", InCUPS::absent, QueueStatus::idle, {{{State::queued, true}}}, 100s, State::queued,
         "打印任务仍在执行中，等待打印机返回完成状态。", std::nullopt, false, State::queued},
        {"cancelled in CUPS", InCUPS::canceled, QueueStatus::idle, {{{State::printing, true}, {State::printing, true}}}, 100s, State::failed,
         "当前打印任务已取消。", "unknown", true, State::failed},
        // CUPS's own text tells why; without one the job reads as one that could not be handed over.
        {"aborted after printing twice", InCUPS::aborted, QueueStatus::idle, {{{State::printing, true}, {State::printing, true}}}, 100s,
         State::failed, "助手后台提交失败，请在 Mac 上检查打印机后重试。", "printer-rejected", true, State::failed},
        {"aborted while the queue prints", InCUPS::aborted, QueueStatus::printing, std::nullopt, 0s, State::failed,
         "助手后台提交失败，请在 Mac 上检查打印机后重试。", "printer-rejected", true, State::failed},
        {"stopped for its document", InCUPS::refused, QueueStatus::idle, {{}}, 100s, State::failed, "The print file could not be opened.",
         "printer-rejected", true, State::failed},
        {"stopped for its document on a paused queue", InCUPS::refused, QueueStatus::paused, {{}}, 10s, State::failed,
         "The print file could not be opened.", "printer-rejected", true, State::failed},
        {"stopped for the printer", InCUPS::stoppedForThePrinter, QueueStatus::idle, {{}}, 30s, State::queued,
         "打印任务已进入队列，等待打印机开始执行。", std::nullopt, true, State::queued},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        PrintJobServicesFixture fixture;
        const std::string jobID = entry.inCUPS == InCUPS::absent ? "77" : cupsJob(fixture);
        if (entry.inCUPS == InCUPS::completed) fixture.port->completeJob(std::stoi(jobID));
        if (entry.inCUPS == InCUPS::canceled) fixture.port->cancelJob("Office", jobID, taggedName);
        if (entry.inCUPS == InCUPS::aborted) fixture.port->abortJob(std::stoi(jobID));
        if (entry.inCUPS == InCUPS::refused)
            fixture.port->stopJob(std::stoi(jobID), {"job-completed-with-errors"}, "The print file could not be opened.");
        if (entry.inCUPS == InCUPS::stoppedForThePrinter) fixture.port->stopJob(std::stoi(jobID), {"printer-stopped"}, "Paused");
        if (entry.tracked) trackAs(fixture, jobID, 1, *entry.tracked);
        fixture.advance(entry.age);
        fixture.setQueueStatuses({{"Office", entry.queue}});

        const BridgeJobStatusSnapshot status = fixture.statuses.jobStatus({"Office", jobID});
        EXPECT_EQ(status.state, entry.state);
        EXPECT_EQ(status.message, entry.message);
        EXPECT_EQ(status.reasonCode, entry.reasonCode);
        EXPECT_EQ(status.observedInCUPS, entry.observed);
        EXPECT_EQ(status.queueStatus, entry.queue);
        EXPECT_EQ(status.progressConfidence, "observed");
        const auto tracked = fixture.tracker->trackedJob("Office", jobID);
        EXPECT_EQ(tracked ? std::optional(tracked->lastKnownState) : std::nullopt, entry.trackerState);
    }
}

TEST(BridgeJobStatusServiceTest, AStalledJobIsRecoverableAndCountsTheActivePoll) {
    PrintJobServicesFixture fixture;
    const std::string jobID = cupsJob(fixture);
    trackAs(fixture, jobID, 3, {});
    fixture.advance(100s);
    fixture.setQueueStatuses({{"Office", QueueStatus::idle}});
    const BridgeJobStatusSnapshot status = fixture.statuses.jobStatus({"Office", jobID});
    EXPECT_TRUE(status.recoverable);
    EXPECT_TRUE(status.canAutoResume);
    EXPECT_EQ(status.completedPages, 0);
    EXPECT_EQ(status.totalPages, 3);
    EXPECT_EQ(status.progressGranularity, "job");
    const TrackedBridgeJob tracked = *fixture.tracker->trackedJob("Office", jobID);
    EXPECT_TRUE(tracked.wasObservedInCUPS);
    EXPECT_EQ(tracked.activePollCount, 1);

    // The queue-inspection event names the queue and the job.
    const std::vector<PrintApplicationLogEvent> logs = fixture.recording.logs();
    const auto inspection =
        std::find_if(logs.begin(), logs.end(), [](const auto& event) { return event.name == "job_status_queue_inspection"; });
    ASSERT_NE(inspection, logs.end());
    EXPECT_EQ(inspection->queueName, "Office");
    EXPECT_EQ(inspection->jobID, jobID);
    EXPECT_EQ(inspection->fields.at("queueInspectionStatus"), "idle");
}

TEST(BridgeJobStatusServiceTest, StatusReadsAScanAtMostThirtySecondsOldAndInspectsLiveAfter) {
    PrintJobServicesFixture fixture;
    const std::string job = cupsJob(fixture);
    trackAs(fixture, job, 1, {});
    // The last scan saw the queue printing; the printer itself now reports idle.
    fixture.setQueueStatuses({{"Office", QueueStatus::printing}});
    fixture.advance(30s);
    EXPECT_EQ(fixture.statuses.jobStatus({"Office", job}).queueStatus, QueueStatus::printing);
    fixture.advance(1s);
    EXPECT_EQ(fixture.statuses.jobStatus({"Office", job}).queueStatus, QueueStatus::idle);
}

TEST(BridgeJobStatusServiceTest, AnUntrackedUnknownJobHasNoPageFiguresAndCUPSFailuresDegrade) {
    PrintJobServicesFixture fixture;
    BridgeJobStatusSnapshot status = fixture.statuses.jobStatus({"Office", "77"});
    EXPECT_EQ(status.state, State::unknown);
    EXPECT_EQ(status.completedPages, std::nullopt);
    EXPECT_EQ(status.totalPages, std::nullopt);
    EXPECT_EQ(status.progressGranularity, "job");

    // Unreadable job lists count as empty: a job of a printing queue is then judged by the queue.
    const std::string jobID = cupsJob(fixture);
    fixture.port->failOperation(Operation::jobs, std::make_exception_ptr(std::runtime_error("scheduler gone")));
    fixture.setQueueStatuses({{"Office", QueueStatus::printing}});
    status = fixture.statuses.jobStatus({"Office", jobID});
    EXPECT_EQ(status.message, "打印机仍在处理当前任务，请等待打印完成。");
    EXPECT_FALSE(status.observedInCUPS);
    const std::vector<std::string> names = fixture.recording.logNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "print_system_query_failed"), 2);
    const std::vector<PrintApplicationLogEvent> logs = fixture.recording.logs();
    const auto failure = std::find_if(logs.begin(), logs.end(), [](const auto& event) { return event.name == "print_system_query_failed"; });
    EXPECT_EQ(failure->level, PrintApplicationLogLevel::warning);
    EXPECT_EQ(failure->fields.at("printSystemOperation"), "jobIDs.active");
}

TEST(BridgeJobStatusServiceTest, ADurableJobIsAnsweredFromItsRecordUntilCUPSHasIt) {
    PrintJobServicesFixture fixture;
    const Record record = durableJob(fixture, "helper-00000000000000aa", "S-1",
                                     {{0, "/x/page-1.jpg", "image/jpeg"}, {1, "/x/page-2.jpg", "image/jpeg"}, {2, "/x/page-3.jpg", "image/jpeg"}}, 2);
    BridgeJobStatusSnapshot status = fixture.statuses.jobStatus({"Office", record.helperJobID});
    EXPECT_EQ(status.state, State::queued);
    EXPECT_EQ(status.message, "Mac 已耐久保存全部页面，助手正在后台提交打印任务。");
    EXPECT_EQ(status.completedPages, 0);
    EXPECT_EQ(status.totalPages, 6);
    EXPECT_EQ(status.progressGranularity, "document");
    EXPECT_EQ(status.progressConfidence, "durable");

    EXPECT_EQ(printApplicationErrorOf([&] { fixture.statuses.jobStatus({"Photo", record.helperJobID}); }), Code::missingJobOwnership);
    EXPECT_EQ(printApplicationErrorOf([&] { fixture.statuses.cancelJob({"Photo", record.helperJobID}); }), Code::missingJobOwnership);

    // Spooled: CUPS decides, with the durable total; CUPS's completion completes the record.
    const std::string cupsID = cupsJob(fixture);
    fixture.durableStore->markSpooled(record.helperJobID, cupsID);
    fixture.setQueueStatuses({{"Office", QueueStatus::printing}});
    status = fixture.statuses.jobStatus({"Office", record.helperJobID});
    EXPECT_EQ(status.state, State::printing);
    EXPECT_EQ(status.totalPages, 6);
    // Listed as completed by CUPS while the queue prints another job: the record is settled at once.
    fixture.port->completeJob(std::stoi(cupsID));
    EXPECT_EQ(fixture.statuses.jobStatus({"Office", record.helperJobID}).state, State::completed);
    EXPECT_EQ(fixture.durableStore->record(record.helperJobID)->state, Record::State::completed);
    fixture.setQueueStatuses({{"Office", QueueStatus::idle}});

    status = fixture.statuses.jobStatus({"Office", record.helperJobID});
    EXPECT_EQ(status.state, State::completed);
    EXPECT_EQ(status.completedPages, 6);
    EXPECT_EQ(status.queueStatus, QueueStatus::idle);
    EXPECT_TRUE(status.observedInCUPS);
    EXPECT_EQ(status.progressConfidence, "observed");
}

// A spooled job whose CUPS job CUPS aborted (a job left without its document is aborted so) printed
// nothing: its status is failed with CUPS's text, never completed, and its record is not completed either.
TEST(BridgeJobStatusServiceTest, ADurableJobWhoseCUPSJobWasAbortedNeverReadsCompleted) {
    PrintJobServicesFixture fixture;
    durableJob(fixture, "helper-00000000000000ab", "S-2", {{0, "/x/page-1.jpg", "image/jpeg"}});
    const std::string cupsID = cupsJob(fixture);
    fixture.durableStore->markSpooled("helper-00000000000000ab", cupsID);
    trackAs(fixture, cupsID, 1, {{State::printing, true}, {State::printing, true}});
    fixture.port->abortJob(std::stoi(cupsID), {"aborted-by-system"}, "Job aborted: the document never arrived.");
    fixture.advance(100s);
    fixture.setQueueStatuses({{"Office", QueueStatus::idle}});

    for (int poll = 0; poll < 2; ++poll) {
        const BridgeJobStatusSnapshot status = fixture.statuses.jobStatus({"Office", "helper-00000000000000ab"});
        EXPECT_EQ(status.state, State::failed);
        EXPECT_EQ(status.message, "Job aborted: the document never arrived.");
        EXPECT_EQ(status.reasonCode, "printer-rejected");
    }
    EXPECT_EQ(fixture.durableStore->record("helper-00000000000000ab")->state, Record::State::spooled);
}

// A photo CUPS's filter cannot open is stopped by CUPS for good while the printer goes on: the job
// reads failed with CUPS's reason from the first poll, not queued and then "check the paper", and the
// printer list stops showing it at once.
TEST(BridgeJobStatusServiceTest, ADurableJobCUPSStoppedForItsDocumentReadsFailedWithCUPSsText) {
    PrintJobServicesFixture fixture;
    const PrintSubmissionResult accepted = fixture.submit(testing::twoPageRequest(), "S-4");
    fixture.runWorker();
    const Record spooled = *fixture.durableStore->record(accepted.jobID);
    ASSERT_TRUE(spooled.cupsJobID.has_value());
    fixture.port->stopJob(std::stoi(*spooled.cupsJobID), {"job-completed-with-errors"}, "The print file could not be opened.");

    const BridgeJobStatusSnapshot status = fixture.statuses.jobStatus({"Office", accepted.jobID});
    EXPECT_EQ(status.state, State::failed);
    EXPECT_EQ(status.message, "The print file could not be opened.");
    EXPECT_EQ(status.reasonCode, "printer-rejected");
    EXPECT_FALSE(status.recoverable);
    EXPECT_FALSE(status.canAutoResume);
    EXPECT_TRUE(status.observedInCUPS);
    EXPECT_EQ(status.totalPages, 4);
    EXPECT_EQ(fixture.durableStore->record(accepted.jobID)->state, Record::State::spooled);
    EXPECT_TRUE(fixture.tracker->recentlyVisibleJobs().empty());
    const auto rows = fixture.localPrinters->localPrinterStatusSnapshot();
    const auto office = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.queueName == "Office"; });
    ASSERT_NE(office, rows.end());
    EXPECT_EQ(office->status, QueueStatus::idle);
}

// A scheduler that starts afresh, or whose job history was cleared, numbers its jobs from where it
// can: the CUPS job number a durable record keeps may now name another job, or none. That job's
// completion is not the record's, and the tracker's memory of the record's own job no longer holds.
TEST(BridgeJobStatusServiceTest, AJobIsNeverAnotherJobThatTookItsCUPSNumber) {
    enum class Holder { anotherCompletedJob, anotherWaitingJob, nobody };
    for (const Holder holder : {Holder::anotherCompletedJob, Holder::anotherWaitingJob, Holder::nobody}) {
        SCOPED_TRACE(static_cast<int>(holder));
        PrintJobServicesFixture fixture;
        std::string cupsID = "5";
        if (holder != Holder::nobody) {
            cupsID = cupsJob(fixture, "Another photo [ZR-fedcba9876543210]");
            if (holder == Holder::anotherCompletedJob) fixture.port->completeJob(std::stoi(cupsID));
        }
        durableJob(fixture, "helper-00000000000000ef", "S-5", {{0, "/x/page-1.jpg", "image/jpeg"}});
        fixture.durableStore->markSpooled("helper-00000000000000ef", cupsID);
        // What the tracker kept of the record's own job before CUPS lost it: seen waiting, many times.
        trackAs(fixture, cupsID, 1, {{State::paused, true}, {State::paused, true}, {State::paused, true}});
        fixture.advance(200s);
        fixture.setQueueStatuses({{"Office", QueueStatus::idle}});

        for (int poll = 0; poll < 2; ++poll) {
            const BridgeJobStatusSnapshot status = fixture.statuses.jobStatus({"Office", "helper-00000000000000ef"});
            EXPECT_EQ(status.state, State::unknown);
            EXPECT_EQ(status.message, "当前暂时还拿不到更精确的队列状态，请稍后重试。");
        }
        EXPECT_EQ(fixture.durableStore->record("helper-00000000000000ef")->state, Record::State::spooled);
        // The tracked CUPS job itself is no longer answered from the other job either.
        if (holder != Holder::nobody) {
            EXPECT_NE(fixture.statuses.jobStatus({"Office", cupsID}).state, State::completed);
        }
        // A cancel finds the record's job not completed: it cancels the record, never the other job.
        EXPECT_EQ(fixture.statuses.cancelJob({"Office", "helper-00000000000000ef"}), State::failed);
        EXPECT_EQ(fixture.durableStore->record("helper-00000000000000ef")->state, Record::State::canceled);
        if (holder == Holder::anotherWaitingJob) {
            EXPECT_FALSE(fixture.port->job(std::stoi(cupsID))->canceled);
        }
    }
}

// An accepted job whose durable record could not be read at start is known only by its acceptance's
// tracker entry, which must not keep it "printing" for good: CUPS answers, by the job of its submission.
TEST(BridgeJobStatusServiceTest, AnAcceptedJobWithoutAReadableRecordIsAnsweredFromCUPS) {
    PrintJobServicesFixture fixture;
    BridgeJobTrackingValues accepted;
    accepted.queueName = "Office";
    accepted.jobID = "helper-00000000000000cd";
    accepted.jobName = taggedName;
    accepted.submissionID = "S-3";
    fixture.tracker->track(accepted);
    fixture.setQueueStatuses({{"Office", QueueStatus::idle}});

    // Never handed to CUPS: nothing says it is alive.
    BridgeJobStatusSnapshot status = fixture.statuses.jobStatus({"Office", accepted.jobID});
    EXPECT_EQ(status.state, State::unknown);
    EXPECT_EQ(fixture.tracker->trackedJob("Office", accepted.jobID)->lastKnownState, State::queued);

    // Handed over and printed: completed, as CUPS says.
    fixture.advance(1s);
    BridgeJobTrackingValues handedOver = accepted;
    handedOver.jobID = cupsJob(fixture);
    fixture.tracker->track(handedOver);
    fixture.port->completeJob(std::stoi(handedOver.jobID));
    status = fixture.statuses.jobStatus({"Office", accepted.jobID});
    EXPECT_EQ(status.state, State::completed);
    EXPECT_EQ(status.message, "打印机已完成当前任务。");
}

TEST(BridgeJobStatusServiceTest, CancelsOwnJobsAndRefusesForeignAndUnknownOnes) {
    PrintJobServicesFixture fixture;
    const std::string own = cupsJob(fixture);
    trackAs(fixture, own, 1, {});
    EXPECT_EQ(fixture.statuses.cancelJob({"Office", own}), State::failed);
    EXPECT_TRUE(fixture.port->job(std::stoi(own))->canceled);
    EXPECT_EQ(fixture.tracker->trackedJob("Office", own)->lastKnownState, State::failed);
    EXPECT_TRUE(fixture.tracker->trackedJob("Office", own)->wasObservedInCUPS);
    std::vector<PrintApplicationAuditEventName> audits;
    for (const auto& event : fixture.recording.audits()) audits.push_back(event.name);
    EXPECT_EQ(audits, (std::vector{PrintApplicationAuditEventName::jobCancellationRequested, PrintApplicationAuditEventName::jobCancellationAccepted}));
    // Cancelled through the API: failed, whatever CUPS says.
    EXPECT_EQ(fixture.statuses.jobStatus({"Office", own}).message, "当前打印任务已取消。");

    const std::string foreign = cupsJob(fixture, "Someone else's job");
    fixture.tracker->update("Office", foreign, State::queued, true);
    const struct {
        std::string jobID;
        Code code;
    } refusals[] = {{"12a", Code::invalidJobID}, {"", Code::invalidJobID}, {"+-4", Code::invalidJobID},
                    {"99999999999999999999", Code::invalidJobID}, {"42", Code::missingJobOwnership}, {foreign, Code::missingJobOwnership}};
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.jobID);
        EXPECT_EQ(printApplicationErrorOf([&] { fixture.statuses.cancelJob({"Office", refusal.jobID}); }), refusal.code);
    }
    EXPECT_FALSE(fixture.port->job(std::stoi(foreign))->canceled);
}

TEST(BridgeJobStatusServiceTest, ACUPSRefusalFailsTheCancelUnlessTheJobWasAlreadyCancelled) {
    for (const std::string description : {"Job #3 is Already Cancelled.", "任务已经取消", "client-error-not-possible"}) {
        SCOPED_TRACE(description);
        PrintJobServicesFixture fixture;
        const std::string jobID = cupsJob(fixture);
        trackAs(fixture, jobID, 1, {});
        fixture.port->failOperation(Operation::cancelJob, std::make_exception_ptr(std::runtime_error(description)));
        const bool alreadyCancelled = description != "client-error-not-possible";
        if (alreadyCancelled) {
            EXPECT_EQ(fixture.statuses.cancelJob({"Office", jobID}), State::failed);
            EXPECT_EQ(fixture.tracker->trackedJob("Office", jobID)->lastKnownState, State::failed);
        } else {
            try {
                fixture.statuses.cancelJob({"Office", jobID});
                ADD_FAILURE() << "cancel succeeded";
            } catch (const PrintApplicationError& error) {
                EXPECT_EQ(error.code(), Code::commandFailed);
                EXPECT_EQ(error.publicMessage(), description);
            }
            EXPECT_EQ(fixture.tracker->trackedJob("Office", jobID)->lastKnownState, State::queued);
        }
    }
}

TEST(BridgeJobStatusServiceTest, CancelNeverChangesAJobThatAlreadyEnded) {
    PrintJobServicesFixture fixture;
    // A CUPS job the tracker saw complete, and one that completed while nobody polled.
    const std::string printed = cupsJob(fixture);
    trackAs(fixture, printed, 1, {{State::completed, true}});
    EXPECT_EQ(fixture.statuses.cancelJob({"Office", printed}), State::completed);
    const std::string unpolledName = std::string(taggedName) + " 2";
    const std::string unpolled = cupsJob(fixture, unpolledName);
    trackAs(fixture, unpolled, 1, {}, unpolledName);
    fixture.port->completeJob(std::stoi(unpolled));
    EXPECT_EQ(fixture.statuses.cancelJob({"Office", unpolled}), State::completed);
    EXPECT_EQ(fixture.tracker->trackedJob("Office", unpolled)->lastKnownState, State::completed);
    EXPECT_EQ(fixture.port->callCount(Operation::cancelJob), 0);
    EXPECT_EQ(fixture.statuses.jobStatus({"Office", unpolled}).state, State::completed);

    // Durable jobs: a completed record stays completed, a spooled one whose CUPS job completed is
    // completed, an accepted one is cancelled.
    const auto make = [&](const std::string& id) { return durableJob(fixture, id, id); };
    make("helper-done");
    fixture.durableStore->markCompleted("helper-done");
    EXPECT_EQ(fixture.statuses.cancelJob({"Office", "helper-done"}), State::completed);
    EXPECT_EQ(fixture.durableStore->record("helper-done")->state, Record::State::completed);

    const std::string spooledName = std::string(taggedName) + " 3";
    durableJob(fixture, "helper-spooled", "helper-spooled", {}, 1, spooledName);
    const std::string spooledCUPS = cupsJob(fixture, spooledName);
    fixture.durableStore->markSpooled("helper-spooled", spooledCUPS);
    fixture.port->completeJob(std::stoi(spooledCUPS));
    EXPECT_EQ(fixture.statuses.cancelJob({"Office", "helper-spooled"}), State::completed);
    EXPECT_EQ(fixture.durableStore->record("helper-spooled")->state, Record::State::completed);

    make("helper-waiting");
    EXPECT_EQ(fixture.statuses.cancelJob({"Office", "helper-waiting"}), State::failed);
    EXPECT_EQ(fixture.durableStore->record("helper-waiting")->state, Record::State::canceled);
    EXPECT_EQ(fixture.tracker->trackedJob("Office", "helper-waiting")->lastKnownState, State::failed);
    EXPECT_EQ(fixture.statuses.jobStatus({"Office", "helper-waiting"}).message, "助手后台任务已取消，未提交的页面不会继续打印。");
    EXPECT_EQ(fixture.port->callCount(Operation::cancelJob), 0);
}

// Once the bridge sees its durable job completed, the job stops showing anywhere: both of its tracked
// entries read completed, and the queue's printing, which a scan saw while the job ran, is checked live
// by the printer list and the next submission.
TEST(BridgeJobStatusServiceTest, ACompletedDurableJobEndsItsTrackedEntriesAndItsQueuesPrinting) {
    PrintJobServicesFixture fixture;
    const PrintSubmissionResult accepted = fixture.submit(testing::twoPageRequest(), "S-1");
    fixture.runWorker();
    const Record spooled = *fixture.durableStore->record(accepted.jobID);
    ASSERT_TRUE(spooled.cupsJobID.has_value());
    fixture.setQueueStatuses({{"Office", QueueStatus::printing}, {"Photo", QueueStatus::idle}});
    EXPECT_EQ(fixture.tracker->recentlyVisibleJobs().size(), 2u);

    fixture.port->completeJob(std::stoi(*spooled.cupsJobID));
    EXPECT_EQ(fixture.statuses.jobStatus({"Office", accepted.jobID}).state, State::completed);
    EXPECT_EQ(fixture.tracker->trackedJob("Office", accepted.jobID)->lastKnownState, State::completed);
    EXPECT_EQ(fixture.tracker->trackedJob("Office", *spooled.cupsJobID)->lastKnownState, State::completed);
    EXPECT_TRUE(fixture.tracker->recentlyVisibleJobs().empty());
    EXPECT_TRUE(fixture.cachedState->isPrintingUnconfirmed("Office"));

    const auto rows = fixture.localPrinters->localPrinterStatusSnapshot();
    const auto office = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.queueName == "Office"; });
    ASSERT_NE(office, rows.end());
    EXPECT_EQ(office->status, QueueStatus::idle);
}

// Nobody polls a job: the periodic scan that finds CUPS done with it (printed, cancelled, aborted,
// stopped for its document, or gone with its queue) ends its tracked entries, so the printer list reads
// idle at once, and no later scan asks about it. A job CUPS holds for the printer's sake stays shown.
// A scan asks CUPS once for the queue's unfinished jobs and once for its finished ones, printed or not.
TEST(BridgeJobStatusServiceTest, TheScanEndsTheTrackedEntriesOfAJobCUPSIsDoneWith) {
    enum class End { printed, canceled, aborted, refused, queueRemoved, heldForThePrinter };
    struct Case {
        End end;
        std::optional<State> state;   // none: the entries stay as they were
    };
    for (const Case& entry : {Case{End::printed, State::completed}, Case{End::canceled, State::failed}, Case{End::aborted, State::failed},
                              Case{End::refused, State::failed}, Case{End::queueRemoved, State::failed},
                              Case{End::heldForThePrinter, std::nullopt}}) {
        SCOPED_TRACE(static_cast<int>(entry.end));
        PrintJobServicesFixture fixture;
        const PrintSubmissionResult accepted = fixture.submit(testing::twoPageRequest(), "S-6");
        fixture.runWorker();
        const std::string cupsID = *fixture.durableStore->record(accepted.jobID)->cupsJobID;
        const std::int32_t id = std::stoi(cupsID);
        switch (entry.end) {
        case End::printed: fixture.port->completeJob(id); break;
        case End::canceled: fixture.port->cancelJob("Office", cupsID, "Holiday"); break;
        case End::aborted: fixture.port->abortJob(id); break;
        case End::refused: fixture.port->stopJob(id, {"job-completed-with-errors"}, "The print file could not be opened."); break;
        case End::queueRemoved: fixture.port->removeQueue("Office"); break;
        case End::heldForThePrinter: fixture.port->stopJob(id, {"printer-stopped"}, std::nullopt); break;
        }
        const int askedBefore = fixture.port->callCount(Operation::jobs);
        fixture.monitor->refreshQueueCache();
        EXPECT_LE(fixture.port->callCount(Operation::jobs) - askedBefore, 2);

        for (const std::string& jobID : {accepted.jobID, cupsID})
            EXPECT_EQ(fixture.tracker->trackedJob("Office", jobID)->lastKnownState, entry.state.value_or(State::queued)) << jobID;
        EXPECT_EQ(fixture.tracker->recentlyVisibleJobs().size(), entry.state ? 0u : 2u);
        const auto rows = fixture.localPrinters->localPrinterStatusSnapshot();
        const auto office = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.queueName == "Office"; });
        ASSERT_NE(office, rows.end());
        EXPECT_EQ(office->status, entry.state ? QueueStatus::idle : QueueStatus::printing);

        const int askedByTheFirstScan = fixture.port->callCount(Operation::jobs);
        fixture.monitor->refreshQueueCache();
        EXPECT_EQ(fixture.port->callCount(Operation::jobs) - askedByTheFirstScan, entry.state ? 0 : 2);
        const std::vector<std::string> names = fixture.recording.logNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "print_system_queue_removed"), entry.end == End::queueRemoved ? 1 : 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "print_system_query_failed"), 0);
        // A phone that asks before the scan drops the queue from the list: the log tells the removal,
        // not a failure to read.
        fixture.statuses.jobStatus({"Office", cupsID});
        const std::vector<std::string> afterStatus = fixture.recording.logNames();
        EXPECT_EQ(std::count(afterStatus.begin(), afterStatus.end(), "print_system_query_failed"), 0);
    }
}

// A scheduler that stops answering between the scan's queue listing and its job lists costs the scan
// one warning for the queue, not one for each list, and ends nothing.
TEST(BridgeJobStatusServiceTest, AScanWhoseJobListsCannotBeReadWarnsOnceForTheQueueAndEndsNothing) {
    PrintJobServicesFixture fixture;
    fixture.submit(testing::twoPageRequest(), "S-7");
    fixture.runWorker();
    fixture.port->failOperation(Operation::jobs, std::make_exception_ptr(std::runtime_error("scheduler gone")));
    fixture.monitor->refreshQueueCache();
    const std::vector<std::string> names = fixture.recording.logNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "print_system_query_failed"), 1);
    EXPECT_EQ(fixture.tracker->recentlyVisibleJobs().size(), 2u);
}

} // namespace
} // namespace zephrin
