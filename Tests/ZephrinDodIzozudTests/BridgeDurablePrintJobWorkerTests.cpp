#include "ZephrinCUPSKit/ZRCUPSError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeDurablePrintJobWorker.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSPrintSystemAdapter.hpp"
#include "DurableJobTestSupport.hpp"
#include "Support/FakePrintSystemPort.hpp"
#include "Support/ManualSerialExecutor.hpp"
#include "Support/PrintTestDocuments.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <deque>
#include <filesystem>
#include <system_error>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using testing::FakePrintSystemPort;
using testing::RecordingJobTracker;
using testing::TemporaryDirectory;
using testing::TestClock;
using Record = BridgeDurablePrintJobRecord;
using State = BridgeDurablePrintJobRecord::State;
using Operation = FakePrintSystemPort::Operation;
using namespace std::chrono_literals;

// The fake print system with a script in front of its submissions: errors that the next submissions
// throw before the fake is asked, and a hook that runs as each submission begins (on the worker's
// thread, where no lock of the worker or the store is held).
class ScriptedPrintSystemPort final : public PrintSystemPort {
public:
    explicit ScriptedPrintSystemPort(FakePrintSystemPort& fake) : fake_(fake) {}

    void failNextSubmissions(std::vector<std::exception_ptr> errors) {
        MutexLock lock(mutex_);
        failures_.assign(errors.begin(), errors.end());
    }
    void onSubmit(std::function<void(const std::string& jobName)> hook) {
        MutexLock lock(mutex_);
        hook_ = std::move(hook);
    }
    std::vector<std::string> submittedJobNames() const {
        MutexLock lock(mutex_);
        return submitted_;
    }

    PrintSystemSubmissionReceipt submitDocuments(const std::string& queueName,
                                                 const std::vector<PrintSystemPreparedDocument>& documents,
                                                 const std::string& jobName, const PrintSystemOptions& options,
                                                 std::int64_t copies, bool allowPhysicalPrint) override {
        std::function<void(const std::string&)> hook;
        std::exception_ptr failure;
        {
            MutexLock lock(mutex_);
            submitted_.push_back(jobName);
            hook = hook_;
            if (!failures_.empty()) {
                failure = failures_.front();
                failures_.pop_front();
            }
        }
        if (hook) hook(jobName);
        if (failure) std::rethrow_exception(failure);
        return fake_.submitDocuments(queueName, documents, jobName, options, copies, allowPhysicalPrint);
    }
    std::vector<PrintSystemRecord> driverOptionRecords(const std::string& queueName) override {
        return fake_.driverOptionRecords(queueName);
    }
    PrintSystemRecord validateJob(const std::string& queueName, const std::string& documentFormat,
                                  const PrintSystemOptions& options, std::int64_t copies) override {
        return fake_.validateJob(queueName, documentFormat, options, copies);
    }
    void cancelJob(const std::string& queueName, const std::string& jobID, const std::string& prefix) override {
        fake_.cancelJob(queueName, jobID, prefix);
    }
    std::vector<PrintSystemJob> jobs(const std::string& queueName, PrintSystemJobQueryScope scope) override {
        return fake_.jobs(queueName, scope);
    }
    std::optional<PrintSystemJobProgressSnapshot> jobProgress(const std::string& jobID, std::optional<std::int64_t> expected,
                                                              const std::string& state) override {
        return fake_.jobProgress(jobID, expected, state);
    }
    std::vector<PrintSystemQueueIdentity> queueIdentities() override { return fake_.queueIdentities(); }

private:
    FakePrintSystemPort& fake_;
    mutable Mutex mutex_;
    std::deque<std::exception_ptr> failures_ ZEPHRIN_GUARDED_BY(mutex_);
    std::function<void(const std::string&)> hook_ ZEPHRIN_GUARDED_BY(mutex_);
    std::vector<std::string> submitted_ ZEPHRIN_GUARDED_BY(mutex_);
};

std::exception_ptr cupsFailure(ZRCUPSErrorCode code, const std::string& description) {
    return std::make_exception_ptr(ZRCUPSError(code, description));
}

class BridgeDurablePrintJobWorkerTest : public ::testing::Test {
protected:
    fs::path jobs() const { return directory.path() / "jobs"; }

    // The store's clock; when a hook is armed, the next reading runs it once (before the store locks).
    std::chrono::system_clock::time_point readClock() {
        std::function<void()> hook;
        {
            MutexLock lock(hookMutex);
            hook = std::exchange(clockHook, nullptr);
        }
        if (hook) hook();
        return clock.now();
    }

    std::shared_ptr<BridgeDurablePrintJobStore> makeStore() {
        return std::make_shared<BridgeDurablePrintJobStore>([this] { return jobs(); }, [this] { return readClock(); });
    }
    std::shared_ptr<BridgeDurablePrintJobWorker> makeWorker() {
        return std::make_shared<BridgeDurablePrintJobWorker>(store, port, tracker, queue);
    }

    // Restarts the service's durable half: a new store over the same folder and a new worker.
    void restart() {
        store = makeStore();
        worker = makeWorker();
    }

    Record accept(const std::string& id, std::chrono::seconds age = 0s) {
        return store->createIfAbsent(id, [&](auto now) { return testing::acceptedRecord(id, jobs() / ("job-" + id), now - age); });
    }

    // The record once the worker has done what is due now.
    Record settled(const std::string& id) {
        queue->runDue();
        const auto record = store->record(id);
        if (!record) throw std::runtime_error("no record " + id);
        return *record;
    }

    TemporaryDirectory directory;
    TestClock clock;
    Mutex hookMutex;
    std::function<void()> clockHook ZEPHRIN_GUARDED_BY(hookMutex);
    std::shared_ptr<FakePrintSystemPort> cups = std::make_shared<FakePrintSystemPort>();
    std::shared_ptr<ScriptedPrintSystemPort> port = std::make_shared<ScriptedPrintSystemPort>(*cups);
    std::shared_ptr<RecordingJobTracker> tracker = std::make_shared<RecordingJobTracker>();
    std::shared_ptr<testing::ManualSerialExecutor> queue = std::make_shared<testing::ManualSerialExecutor>();
    std::shared_ptr<BridgeDurablePrintJobStore> store = makeStore();
    std::shared_ptr<BridgeDurablePrintJobWorker> worker = makeWorker();
};

TEST_F(BridgeDurablePrintJobWorkerTest, HandsAnAcceptedJobToThePrintSystemAndTracksTheCUPSJob) {
    const Record accepted = accept("helper-0000000000000001");
    worker->schedule(accepted.helperJobID);
    const Record record = settled(accepted.helperJobID);

    EXPECT_EQ(record.state, State::spooled);
    ASSERT_TRUE(record.cupsJobID);
    const auto job = cups->job(std::stoi(*record.cupsJobID));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->queueName, "Office_Photo");
    EXPECT_EQ(job->jobName, accepted.jobName);
    EXPECT_EQ(job->documents, (std::vector<PrintSystemPreparedDocument>{{accepted.documents[0].filePath, "image/jpeg"},
                                                                         {accepted.documents[1].filePath, "image/jpeg"}}));
    EXPECT_EQ(job->options, accepted.options);
    EXPECT_EQ(job->copies, 2);
    EXPECT_TRUE(job->allowPhysicalPrint);

    // The tracker gets the caller's values; it stamps the time and first state itself.
    BridgeJobTrackingValues expected;
    expected.queueName = "Office_Photo";
    expected.jobID = *record.cupsJobID;
    expected.jobName = accepted.jobName;
    expected.estimatedPages = 4;
    expected.photoCount = 2;
    expected.paperSize = "A4";
    expected.paperType = "photo";
    expected.printQuality = "high";
    expected.copies = 2;
    expected.usesBorderlessMedia = true;
    expected.configVersion = "cfg-7";
    expected.payloadBytes = 2048;
    expected.payloadFingerprint = "sha256:payload";
    expected.submissionID = accepted.submissionID;
    expected.validationID = "validation-1";
    expected.requestedTicketHash = "sha256:requested";
    expected.resolvedTicketHash = "sha256:resolved";
    EXPECT_EQ(tracker->tracked(), std::vector<BridgeJobTrackingValues>{expected});
    EXPECT_TRUE(tracker->updates().empty());
}

TEST_F(BridgeDurablePrintJobWorkerTest, EstimatesPagesFromDocumentsAndCopies) {
    struct Case {
        std::size_t documents;
        std::int64_t copies;
        std::int64_t photoCount;
        std::int64_t pages;
        std::int64_t trackedCopies;
        std::int64_t trackedPhotos;
    };
    int index = 0;
    for (const Case& test : {Case{3, 2, 3, 6, 2, 3}, Case{1, 0, 0, 1, 1, 1}, Case{2, 5, 2, 10, 5, 2}}) {
        SCOPED_TRACE(index);
        const std::string id = "helper-00000000000000e" + std::to_string(index++);
        store->createIfAbsent(id, [&](auto now) {
            Record record = testing::acceptedRecord(id, jobs() / id, now);
            record.documents.resize(test.documents, record.documents.front());
            record.copies = test.copies;
            record.photoCount = test.photoCount;
            return record;
        });
        worker->schedule(id);
        settled(id);
        const BridgeJobTrackingValues values = tracker->tracked().back();
        EXPECT_EQ(values.estimatedPages, test.pages);
        EXPECT_EQ(values.copies, test.trackedCopies);
        EXPECT_EQ(values.photoCount, test.trackedPhotos);
    }
}

// A failure that is not the print system's own (a library's, naming local paths) is kept with the
// general text, which is what the phone reads in the job's status.
TEST_F(BridgeDurablePrintJobWorkerTest, ALibraryFailureIsKeptWithTheGeneralTextNotItsOwn) {
    const std::string id = "helper-00000000000000e1";
    accept(id);
    port->failNextSubmissions({std::make_exception_ptr(
        std::filesystem::filesystem_error("cannot open", "/home/ana/.local/share/secret", std::make_error_code(std::errc::permission_denied)))});
    worker->schedule(id);
    const Record record = settled(id);
    EXPECT_EQ(record.state, State::failed);
    EXPECT_EQ(record.failureMessage, "助手后台提交失败，请在 Mac 上检查打印机后重试。");
}

TEST_F(BridgeDurablePrintJobWorkerTest, ARefusalFailsTheRecordWithItsTextAndTheHelperEntry) {
    const std::vector<std::pair<const char*, std::exception_ptr>> refusals = {
        {"CUPS refused the job", cupsFailure(ZRCUPSErrorCode::cupsRequestFailed, "CUPS rejected the print submission.")},
        {"refused job name", cupsFailure(ZRCUPSErrorCode::unsafeJob, "Zephrin submissions require a tracked [ZR-...] job name.")},
        {"port error", std::make_exception_ptr(PrintSystemPortError(PrintSystemPortError::Code::mixedDocumentFormats))},
    };
    int index = 0;
    for (const auto& [name, failure] : refusals) {
        SCOPED_TRACE(name);
        const std::string id = "helper-00000000000000f" + std::to_string(index++);
        accept(id);
        port->failNextSubmissions({failure});
        worker->schedule(id);
        const Record record = settled(id);
        EXPECT_EQ(record.state, State::failed);
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            EXPECT_EQ(record.failureMessage, error.what());
        }
        EXPECT_FALSE(record.cupsJobID);
        EXPECT_EQ(tracker->updates().back(), (RecordingJobTracker::Update{"Office_Photo", id, BridgeJobState::failed, std::nullopt}));
    }
    EXPECT_TRUE(tracker->tracked().empty());
    EXPECT_EQ(cups->callCount(Operation::submitDocuments), 0);
}

// A moment's unavailability is not the phone's failure: the job stays resumable, waits the back-off on
// the queue's clock and is handed over again, still once.
TEST_F(BridgeDurablePrintJobWorkerTest, RetriesAfterTheRateLimitAndAnUnreachableScheduler) {
    const Record accepted = accept("helper-0000000000000002");
    port->failNextSubmissions({cupsFailure(ZRCUPSErrorCode::rateLimited, "CUPS operation rate limit exceeded."),
                               cupsFailure(ZRCUPSErrorCode::cupsConnectionFailed, "Unable to connect to local CUPS server."),
                               cupsFailure(ZRCUPSErrorCode::rateLimited, "CUPS operation rate limit exceeded.")});
    worker->schedule(accepted.helperJobID);
    EXPECT_EQ(settled(accepted.helperJobID).state, State::submitting);

    // The attempts fall 2, 4 and 8 seconds apart; a schedule meanwhile adds nothing.
    for (const auto wait : {2s, 4s, 8s}) {
        SCOPED_TRACE(wait.count());
        const std::size_t attempts = port->submittedJobNames().size();
        worker->schedule(accepted.helperJobID);
        EXPECT_EQ(queue->pendingCount(), 1u);
        queue->advance(wait - 1ms);
        EXPECT_EQ(port->submittedJobNames().size(), attempts);
        queue->advance(1ms);
        EXPECT_EQ(port->submittedJobNames().size(), attempts + 1);
    }
    const Record record = *store->record(accepted.helperJobID);
    EXPECT_EQ(record.state, State::spooled);
    EXPECT_FALSE(record.failureMessage);
    EXPECT_EQ(cups->callCount(Operation::submitDocuments), 1);
    EXPECT_EQ(tracker->tracked().size(), 1u);
    EXPECT_TRUE(tracker->updates().empty());
    EXPECT_EQ(queue->pendingCount(), 0u);
}

// A cancel during the back-off ends the job at its next turn.
TEST_F(BridgeDurablePrintJobWorkerTest, ACancelDuringTheBackOffEndsTheJob) {
    const Record accepted = accept("helper-0000000000000003");
    port->failNextSubmissions({cupsFailure(ZRCUPSErrorCode::rateLimited, "CUPS operation rate limit exceeded.")});
    worker->schedule(accepted.helperJobID);
    queue->runDue();
    worker->cancel(accepted.helperJobID);
    queue->advance(60s);
    EXPECT_EQ(store->record(accepted.helperJobID)->state, State::canceled);
    EXPECT_EQ(port->submittedJobNames().size(), 1u);
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST_F(BridgeDurablePrintJobWorkerTest, RetryDelaysDoubleUpToTheirBound) {
    const BridgeDurablePrintJobRetryPolicy policy;
    const std::vector<std::pair<int, std::chrono::milliseconds>> delays = {
        {1, 2s}, {2, 4s}, {3, 8s}, {4, 16s}, {5, 32s}, {6, 60s}, {7, 60s}, {1000000, 60s}};
    for (const auto& [retry, delay] : delays) {
        SCOPED_TRACE(retry);
        EXPECT_EQ(policy.delayBeforeRetry(retry), delay);
    }
}

// While the job waits for its turn: nothing reaches CUPS.
TEST_F(BridgeDurablePrintJobWorkerTest, ACancelWhileTheJobWaitsOnTheQueueKeepsItFromCUPS) {
    const Record waiting = accept("helper-00000000000000a1");
    worker->schedule(waiting.helperJobID);

    const auto canceled = worker->cancel(waiting.helperJobID);
    ASSERT_TRUE(canceled);
    EXPECT_EQ(canceled->state, State::canceled);

    EXPECT_EQ(settled(waiting.helperJobID).state, State::canceled);
    EXPECT_TRUE(port->submittedJobNames().empty());
    EXPECT_EQ(cups->callCount(Operation::cancelJob), 0);
    EXPECT_EQ(tracker->updates(),
              (std::vector<RecordingJobTracker::Update>{{"Office_Photo", waiting.helperJobID, BridgeJobState::failed, std::nullopt}}));
}

// After the worker read the record, before it marked it submitting: it stops without submitting.
TEST_F(BridgeDurablePrintJobWorkerTest, ACancelBeforeTheRecordIsMarkedSubmittingStopsTheJob) {
    const Record accepted = accept("helper-00000000000000b1");
    std::optional<Record> canceled;
    {
        MutexLock lock(hookMutex);
        // The worker reads the record, then markSubmitting reads the clock first: the cancel lands there.
        clockHook = [&] { canceled = worker->cancel(accepted.helperJobID); };
    }
    worker->schedule(accepted.helperJobID);
    const Record record = settled(accepted.helperJobID);

    ASSERT_TRUE(canceled);
    EXPECT_EQ(canceled->state, State::canceled);
    EXPECT_EQ(record.state, State::canceled);
    EXPECT_TRUE(port->submittedJobNames().empty());
    EXPECT_TRUE(tracker->tracked().empty());
}

// While CUPS takes the job: the record stays canceled without the CUPS job, which is cancelled too.
TEST_F(BridgeDurablePrintJobWorkerTest, ACancelWhileCUPSTakesTheJobCancelsTheNewCUPSJob) {
    const Record accepted = accept("helper-00000000000000c1");
    port->onSubmit([&](const std::string&) { worker->cancel(accepted.helperJobID); });
    worker->schedule(accepted.helperJobID);
    const Record record = settled(accepted.helperJobID);

    EXPECT_EQ(record.state, State::canceled);
    EXPECT_FALSE(record.cupsJobID);
    const auto job = cups->job(1);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->jobName, accepted.jobName);
    EXPECT_TRUE(job->canceled);
    EXPECT_TRUE(tracker->tracked().empty());
    EXPECT_EQ(tracker->updates(),
              (std::vector<RecordingJobTracker::Update>{{"Office_Photo", accepted.helperJobID, BridgeJobState::failed, std::nullopt}}));
}

// After markSpooled: the cancel finds the CUPS job and cancels it itself.
TEST_F(BridgeDurablePrintJobWorkerTest, ACancelAfterSpoolingCancelsTheCUPSJob) {
    const Record accepted = accept("helper-00000000000000d1");
    worker->schedule(accepted.helperJobID);
    const std::string cupsJobID = *settled(accepted.helperJobID).cupsJobID;

    const auto canceled = worker->cancel(accepted.helperJobID);
    ASSERT_TRUE(canceled);
    EXPECT_EQ(canceled->state, State::canceled);
    EXPECT_EQ(canceled->cupsJobID, cupsJobID);
    EXPECT_TRUE(cups->job(std::stoi(cupsJobID))->canceled);
    EXPECT_EQ(tracker->updates().back(),
              (RecordingJobTracker::Update{"Office_Photo", accepted.helperJobID, BridgeJobState::failed, std::nullopt}));

    // CUPS refusing a second cancel changes nothing: the record is canceled either way.
    const auto again = worker->cancel(accepted.helperJobID);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->state, State::canceled);
}

TEST_F(BridgeDurablePrintJobWorkerTest, ASubmissionThatFailsAfterACancelLeavesTheRecordCanceled) {
    const Record accepted = accept("helper-00000000000000d2");
    port->failNextSubmissions({cupsFailure(ZRCUPSErrorCode::cupsRequestFailed, "CUPS rejected the print submission.")});
    port->onSubmit([&](const std::string&) { worker->cancel(accepted.helperJobID); });
    worker->schedule(accepted.helperJobID);
    const Record record = settled(accepted.helperJobID);

    EXPECT_EQ(record.state, State::canceled);
    EXPECT_FALSE(record.failureMessage);
    EXPECT_EQ(tracker->updates().back(),
              (RecordingJobTracker::Update{"Office_Photo", accepted.helperJobID, BridgeJobState::failed, std::nullopt}));
}

// A printed job is never reported canceled: the cancel answers the final record and touches nothing.
TEST_F(BridgeDurablePrintJobWorkerTest, ACancelOfACompletedOrFailedJobAnswersItUnchanged) {
    const Record accepted = accept("helper-00000000000000d3");
    worker->schedule(accepted.helperJobID);
    const std::string cupsJobID = *settled(accepted.helperJobID).cupsJobID;
    const Record completed = *store->markCompleted(accepted.helperJobID);

    const Record failed = accept("helper-00000000000000d4");
    store->markFailed(failed.helperJobID, "CUPS rejected the print submission.");

    for (const std::string& id : {accepted.helperJobID, failed.helperJobID}) {
        SCOPED_TRACE(id);
        const auto answer = worker->cancel(id);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer, store->record(id));
        EXPECT_NE(answer->state, State::canceled);
    }
    EXPECT_EQ(store->record(accepted.helperJobID), completed);
    EXPECT_EQ(cups->callCount(Operation::cancelJob), 0);
    EXPECT_TRUE(tracker->updates().empty());
    EXPECT_FALSE(cups->job(std::stoi(cupsJobID))->canceled);
}

TEST_F(BridgeDurablePrintJobWorkerTest, ACancelOfAnUnknownJobTouchesNothing) {
    EXPECT_FALSE(worker->cancel("helper-ffffffffffffffff"));
    EXPECT_EQ(cups->callCount(Operation::cancelJob), 0);
    EXPECT_TRUE(tracker->updates().empty());
}

TEST_F(BridgeDurablePrintJobWorkerTest, SchedulingAQueuedJobTwiceProcessesItOnce) {
    const Record queued = accept("helper-00000000000000a2");
    worker->schedule(queued.helperJobID);
    worker->schedule(queued.helperJobID);
    EXPECT_EQ(queue->pendingCount(), 1u);
    EXPECT_EQ(settled(queued.helperJobID).state, State::spooled);
    EXPECT_EQ(port->submittedJobNames(), std::vector<std::string>{queued.jobName});

    // Once processed, a spooled job scheduled again is left as it is.
    worker->schedule(queued.helperJobID);
    EXPECT_EQ(settled(queued.helperJobID).state, State::spooled);
    EXPECT_EQ(port->submittedJobNames().size(), 1u);
    EXPECT_EQ(tracker->tracked().size(), 1u);
}

TEST_F(BridgeDurablePrintJobWorkerTest, ResumesJobsOfAnEarlierProcessOldestFirst) {
    accept("helper-0000000000000003", 10s);
    accept("helper-0000000000000001", 30s);
    accept("helper-0000000000000002", 20s);
    accept("helper-0000000000000004", 0s);
    store->markSubmitting("helper-0000000000000004");
    accept("helper-0000000000000005", 40s);
    store->markCanceled("helper-0000000000000005");

    restart();
    worker->resumePendingJobs();
    queue->runDue();
    std::vector<std::string> order;
    for (const std::string& name : port->submittedJobNames()) order.push_back(name.substr(name.size() - 3, 2));
    EXPECT_EQ(order, (std::vector<std::string>{"01", "02", "03", "04"}));
    for (const char* id : {"helper-0000000000000001", "helper-0000000000000002", "helper-0000000000000003", "helper-0000000000000004"})
        EXPECT_EQ(store->record(id)->state, State::spooled);
    EXPECT_EQ(store->record("helper-0000000000000005")->state, State::canceled);
}

// A job left submitting whose CUPS job exists (the process ended after CUPS took it) is not printed
// again: the existing job's identifier is stored.
TEST_F(BridgeDurablePrintJobWorkerTest, AJobLeftSubmittingGetsTheCUPSJobOfItsNameBack) {
    const Record accepted = accept("helper-0000000000000006");
    store->markSubmitting(accepted.helperJobID);
    const PrintSystemSubmissionReceipt earlier =
        cups->submitDocuments(accepted.queueName, {{accepted.documents[0].filePath, "image/jpeg"}}, accepted.jobName, {}, 1, true);

    restart();
    worker->resumePendingJobs();
    const Record record = settled(accepted.helperJobID);
    EXPECT_EQ(record.state, State::spooled);
    EXPECT_EQ(record.cupsJobID, earlier.jobID);
    EXPECT_FALSE(cups->job(2));
}

// CUPS took the job, then its record could not be marked spooled (a full disk that has a little room
// again by the next write): the job never reads failed, or the phone would send it again and it would
// print twice. The record stays submitting, and the next hand-over gets the same CUPS job back; a
// cancel before that cancels the CUPS job, whose number the record does not hold.
TEST_F(BridgeDurablePrintJobWorkerTest, AJobCUPSTookIsNeverFailedForARecordThatCouldNotBeWritten) {
    for (const bool cancelMeanwhile : {false, true}) {
        SCOPED_TRACE(cancelMeanwhile ? "cancelled during the back-off" : "handed over again");
        const Record accepted = accept(cancelMeanwhile ? "helper-000000000000000a" : "helper-0000000000000009");
        const fs::path file = jobs() / ("job-" + accepted.helperJobID) / BridgeDurablePrintJobStore::recordFileName;
        int submissions = 0;
        port->onSubmit([&](const std::string&) {
            if (submissions++ > 0) return;
            // Something takes the record file's place for the one write that follows, markSpooled's;
            // the store's next clock reading, on its next operation, frees it again.
            fs::remove(file);
            fs::create_directories(file / "occupied");
            MutexLock lock(hookMutex);
            clockHook = [&] {
                MutexLock inner(hookMutex);
                clockHook = [&] { fs::remove_all(file); };
            };
        });
        const std::size_t trackedBefore = tracker->tracked().size();
        worker->schedule(accepted.helperJobID);
        EXPECT_EQ(settled(accepted.helperJobID).state, State::submitting);
        EXPECT_TRUE(tracker->updates().empty()) << "nothing reads failed";
        const std::optional<FakePrintSystemPort::Job> taken = cups->job(cancelMeanwhile ? 2 : 1);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->jobName, accepted.jobName);

        if (cancelMeanwhile) worker->cancel(accepted.helperJobID);
        queue->advance(2s);
        const Record record = *store->record(accepted.helperJobID);
        EXPECT_EQ(record.state, cancelMeanwhile ? State::canceled : State::spooled);
        EXPECT_EQ(record.cupsJobID, cancelMeanwhile ? std::nullopt : std::optional<std::string>("1"));
        EXPECT_EQ(cups->job(cancelMeanwhile ? 2 : 1)->canceled, cancelMeanwhile);
        EXPECT_EQ(submissions, cancelMeanwhile ? 1 : 2);
        EXPECT_FALSE(cups->job(3)) << "CUPS holds one job of each";
        EXPECT_EQ(tracker->tracked().size(), trackedBefore + (cancelMeanwhile ? 0 : 1));
    }
}

// A print-task job lives in its unit's custody folder and is resumed after a restart all the same.
TEST_F(BridgeDurablePrintJobWorkerTest, ResumesAnAcceptedPrintTaskJobAfterARestart) {
    const fs::path unit = jobs() / "print-task-uploads" / "ptu_0d9f8e7c-0000-4000-8000-00000000000a";
    const std::string id = "ptj_1a2b3c4d-0000-4000-8000-00000000000b";
    store->createIfAbsent(id, [&](auto now) {
        Record record = testing::acceptedRecord(id, unit, now);
        record.jobName = "Zephrin 1a2b3c4d-000 [ZR-5f0e9d8c7b6a5948]";
        record.documents = {{0, (unit / "unit.pdf").string(), "application/pdf"}};
        return record;
    });
    restart();
    worker->resumePendingJobs();
    const Record record = settled(id);
    EXPECT_EQ(record.state, State::spooled);
    EXPECT_EQ(cups->job(std::stoi(*record.cupsJobID))->documentFormat, "application/pdf");
}

// The real adapter against the private scheduler, on the real serial queue: the job is printed once,
// and a job handed over again after a crash gets the scheduler's job of the same name back.
TEST_F(BridgeDurablePrintJobWorkerTest, HandsJobsToThePrivateSchedulerExactlyOnce) {
    testing::PrivateCupsd::shared();
    cupsSetServer(nullptr);
    ZRCUPSRateLimiter limiter;
    auto client = std::make_shared<ZRCUPSClient>(limiter);
    auto adapter = std::make_shared<CUPSPrintSystemAdapter>(client, nullptr);
    auto cupsTracker = std::make_shared<RecordingJobTracker>();
    auto serialQueue = std::make_shared<SerialQueue>(std::string(BridgeDurablePrintJobWorker::queueLabel));
    // Waits for what the queue holds now: the jobs scheduled so far are due before this task.
    const auto drain = [&serialQueue] { runAndWait(*serialQueue, [] {}); };
    const std::string jobName = testing::uniqueTaggedJobName("Worker");
    const auto acceptPDF = [&](BridgeDurablePrintJobStore& target, const std::string& id) {
        const fs::path folder = jobs() / ("job-" + id);
        fs::create_directories(folder);
        testing::writeTestPDF(folder / "page-0.pdf");
        return target.createIfAbsent(id, [&](auto now) {
            Record record = testing::acceptedRecord(id, folder, now);
            record.queueName = testing::PrivateCupsd::pwgRasterQueue;
            record.jobName = jobName;
            record.documents = {{0, (folder / "page-0.pdf").string(), "application/pdf"}};
            record.options = {{"print-color-mode", "color"}};
            record.copies = 1;
            return record;
        });
    };

    const Record accepted = acceptPDF(*store, "helper-00000000000000c5");
    auto cupsWorker = std::make_shared<BridgeDurablePrintJobWorker>(store, adapter, cupsTracker, serialQueue);
    cupsWorker->schedule(accepted.helperJobID);
    drain();
    const Record record = *store->record(accepted.helperJobID);
    ASSERT_EQ(record.state, State::spooled) << record.failureMessage.value_or("") << testing::PrivateCupsd::shared().errorLog();
    const std::string cupsJobID = *record.cupsJobID;
    EXPECT_EQ(cupsTracker->tracked().at(0).jobID, cupsJobID);

    // Another record of the same job name left submitting, as after a crash between CUPS and the store.
    auto later = makeStore();
    const Record left = acceptPDF(*later, "helper-00000000000000c6");
    later->markSubmitting(left.helperJobID);
    cupsWorker = std::make_shared<BridgeDurablePrintJobWorker>(later, adapter, cupsTracker, serialQueue);
    cupsWorker->resumePendingJobs();
    drain();
    EXPECT_EQ(later->record(left.helperJobID)->cupsJobID, cupsJobID);

    int jobsOfThatName = 0;
    for (const auto& job : client->jobs(testing::PrivateCupsd::pwgRasterQueue, "all"))
        if (job.value("job-name", "") == jobName) ++jobsOfThatName;
    EXPECT_EQ(jobsOfThatName, 1);
}

} // namespace
} // namespace zephrin
