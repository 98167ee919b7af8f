/*
 * Tests BridgeJobTracker against an in-memory store and a file-backed store, with time driven by a
 * clock closure that reads a value the test owns. Each test tracks or updates jobs, moves that
 * time forward, and then reads back visibility, stored fields, submissions or what the store
 * holds. The in-memory store counts every save and can be told to throw, which shows that the
 * tracker reports a failed save through its error callback and still keeps the change in memory.
 * The last test builds two trackers on one file to check what survives a restart.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracker.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedBridgeJobTrackingStore.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;
using State = BridgeJobState;

// Fixed base instant for every test. The assertions only use offsets from it, so the value itself
// does not matter.
const TimePoint start = TimePoint(std::chrono::seconds(1'772'352'000));

// A store in memory whose saves can be made to fail.
class MemoryTrackingStore final : public BridgeJobTrackingStore {
public:
    // Holds the map from the last save that succeeded. A failing save leaves it unchanged, and the
    // pruning test relies on that.
    std::map<std::string, TrackedBridgeJob> stored;
    bool failSaves = false;
    // Counts every save attempt, including the ones that throw.
    int saves = 0;

    // Ignores the time and window arguments and returns whatever was last stored, so loading
    // through this store never prunes anything.
    std::map<std::string, TrackedBridgeJob> loadTrackedJobs(TimePoint, double) override { return stored; }
    void saveTrackedJobs(const std::map<std::string, TrackedBridgeJob>& jobs) override {
        ++saves;
        // Throws before the assignment, so stored keeps the contents of the previous successful
        // save.
        if (failSaves) throw std::runtime_error("disk full");
        stored = jobs;
    }
};

// Members are initialised in declaration order, so now, store and persistenceErrors exist before
// make() runs for tracker. Moving tracker above them would hand the lambdas members that are not
// yet initialised.
struct TrackerFixture {
    TimePoint now = start;
    std::shared_ptr<MemoryTrackingStore> store = std::make_shared<MemoryTrackingStore>();
    std::vector<std::string> persistenceErrors;
    std::unique_ptr<BridgeJobTracker> tracker = make();

    std::unique_ptr<BridgeJobTracker> make() {
        // The clock lambda reads now through this, so a test moves time just by assigning
        // fixture.now. The error handler records what() of each failed save in order.
        return std::make_unique<BridgeJobTracker>(store, BridgeJobVisibilityPolicy::service(), [this] { return now; },
                                                  [this](const std::exception& error) { persistenceErrors.push_back(error.what()); });
    }

    // submissionID defaults to S-1, so tests that do not care about submissions all share one.
    static BridgeJobTrackingValues values(const std::string& jobID, std::int64_t pages, const std::string& submissionID = "S-1") {
        BridgeJobTrackingValues values;
        values.queueName = "Office";
        values.jobID = jobID;
        values.jobName = "Holiday [ZR-0123456789abcdef]";
        values.estimatedPages = pages;
        values.submissionID = submissionID;
        values.payloadFingerprint = "sha256:p";
        values.resolvedTicketHash = "sha256:r";
        return values;
    }
};

// Under the service policy the cases show a floor of 90 s up to 2 pages, 45 s per page above that
// (3 pages give 135 s, 6 give 270 s), and a cap of 300 s from 7 pages on. A job is still visible
// one second before its window ends and is gone exactly at the end.
TEST(BridgeJobTrackerTest, AJobIsVisibleForAWindowThatGrowsWithItsPages) {
    const struct {
        std::int64_t pages;
        std::chrono::seconds window;
    } cases[] = {{0, 90s}, {1, 90s}, {2, 90s}, {3, 135s}, {6, 270s}, {7, 300s}, {20, 300s}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.pages);
        // Each case gets a fresh fixture, so neither the clock nor the tracked jobs carry over
        // between cases.
        TrackerFixture fixture;
        fixture.tracker->track(TrackerFixture::values("helper-1", entry.pages));
        fixture.now = start + entry.window - 1s;
        EXPECT_EQ(fixture.tracker->recentlyVisibleJobs().size(), 1u);
        fixture.now = start + entry.window;
        EXPECT_TRUE(fixture.tracker->recentlyVisibleJobs().empty());
    }
}

// b is tracked one second before a, so b is the older job. The loop reuses one tracker, so b's
// state is overwritten on each pass.
TEST(BridgeJobTrackerTest, OnlyQueuedPrintingAndPausedJobsAreVisibleOldestFirst) {
    TrackerFixture fixture;
    fixture.tracker->track(TrackerFixture::values("b", 1));
    fixture.now += 1s;
    fixture.tracker->track(TrackerFixture::values("a", 1));
    for (const State state : {State::printing, State::paused, State::completed, State::failed, State::unknown}) {
        SCOPED_TRACE(std::string(rawValue(state)));
        fixture.tracker->update("Office", "b", state, std::nullopt);
        const std::vector<TrackedBridgeJob> visible = fixture.tracker->recentlyVisibleJobs();
        const bool active = state == State::printing || state == State::paused;
        ASSERT_EQ(visible.size(), active ? 2u : 1u);
        // While b is printing or paused it comes first because it is older. When it is completed,
        // failed or unknown it drops out and only a is left.
        EXPECT_EQ(visible.front().jobID, active ? "b" : "a");
    }
}

TEST(BridgeJobTrackerTest, TrackStampsTheJobQueuedAndReplacesAnEarlierOne) {
    TrackerFixture fixture;
    fixture.tracker->track(TrackerFixture::values("helper-1", 4));
    fixture.tracker->update("Office", "helper-1", State::printing, true);
    fixture.now += 5s;
    // Tracking the same queue and job ID again resets the state, observed flag, poll count and
    // last active time, and stamps the new submission time.
    fixture.tracker->track(TrackerFixture::values("helper-1", 4));
    const TrackedBridgeJob job = *fixture.tracker->trackedJob("Office", "helper-1");
    EXPECT_EQ(job.submittedAt, start + 5s);
    EXPECT_EQ(job.lastKnownState, State::queued);
    EXPECT_FALSE(job.wasObservedInCUPS);
    EXPECT_EQ(job.activePollCount, 0);
    EXPECT_EQ(job.lastActiveAt, std::nullopt);
    EXPECT_EQ(job.estimatedPages, 4);
    EXPECT_EQ(job.resolvedTicketHash, "sha256:r");
    // The same queue and job ID replace the earlier entry in the store instead of adding a second
    // one.
    EXPECT_EQ(fixture.store->stored.size(), 1u);
}

TEST(BridgeJobTrackerTest, UpdateCountsActivePollsAndKeepsTheObservedFlag) {
    TrackerFixture fixture;
    // Updating a job that was never tracked creates an entry with a default name, one page and a
    // submission time of now. A nullopt observed flag leaves the flag false.
    fixture.tracker->update("Office", "42", State::printing, std::nullopt);
    TrackedBridgeJob job = *fixture.tracker->trackedJob("Office", "42");
    EXPECT_EQ(job.jobName, "Lumeko打印任务");
    EXPECT_EQ(job.estimatedPages, 1);
    EXPECT_EQ(job.submittedAt, start);
    EXPECT_EQ(job.activePollCount, 1);
    EXPECT_FALSE(job.wasObservedInCUPS);

    fixture.now += 3s;
    // Printing and paused both count as active polls, which takes the count from 1 to 3 and moves
    // lastActiveAt to now. The observed flag, once true, is not cleared by the later false.
    fixture.tracker->update("Office", "42", State::printing, true);
    fixture.tracker->update("Office", "42", State::paused, false);
    job = *fixture.tracker->trackedJob("Office", "42");
    EXPECT_EQ(job.activePollCount, 3);
    EXPECT_EQ(job.lastActiveAt, start + 3s);
    EXPECT_TRUE(job.wasObservedInCUPS);

    fixture.now += 3s;
    // A completed update neither adds a poll nor moves lastActiveAt. It only records the state.
    fixture.tracker->update("Office", "42", State::completed, std::nullopt);
    job = *fixture.tracker->trackedJob("Office", "42");
    EXPECT_EQ(job.activePollCount, 3);
    EXPECT_EQ(job.lastActiveAt, start + 3s);
    EXPECT_EQ(job.lastKnownState, State::completed);

    fixture.tracker->update("Office", "43", State::failed, std::nullopt);
    // A job first seen as failed starts with no active polls.
    EXPECT_EQ(fixture.tracker->trackedJob("Office", "43")->activePollCount, 0);
}

TEST(BridgeJobTrackerTest, SavesPruneOldCompletedJobsOnlyAndAFailedSaveKeepsTheChange) {
    TrackerFixture fixture;
    fixture.tracker->update("Office", "1", State::completed, std::nullopt);
    fixture.tracker->update("Office", "2", State::failed, std::nullopt);
    // 301 s later, the next save prunes completed job 1 but keeps failed job 2, although both are
    // equally old.
    fixture.now += 301s;
    fixture.tracker->update("Office", "3", State::queued, std::nullopt);
    EXPECT_EQ(fixture.tracker->trackedJob("Office", "1"), std::nullopt);
    EXPECT_TRUE(fixture.tracker->trackedJob("Office", "2"));
    // Store keys join the queue and the job ID with "::".
    EXPECT_FALSE(fixture.store->stored.contains("Office::1"));

    fixture.store->failSaves = true;
    fixture.tracker->update("Office", "3", State::printing, std::nullopt);
    fixture.tracker->update("Office", "4", State::queued, std::nullopt);
    // Each of the two failed saves is reported once through the handler.
    EXPECT_EQ(fixture.persistenceErrors, (std::vector<std::string>{"disk full", "disk full"}));
    EXPECT_EQ(fixture.tracker->trackedJob("Office", "3")->lastKnownState, State::printing);
    EXPECT_TRUE(fixture.tracker->trackedJob("Office", "4"));
    // The store still holds queued, from the last successful save, while the tracker in memory
    // already holds printing.
    EXPECT_EQ(fixture.store->stored.at("Office::3").lastKnownState, State::queued);
}

TEST(BridgeJobTrackerTest, TrackedSubmissionIsTheNewestJobOfTheQueueWithThatIdentifier) {
    TrackerFixture fixture;
    fixture.tracker->track(TrackerFixture::values("helper-1", 1, "S-1"));
    fixture.now += 2s;
    // 17 is tracked 2 s after helper-1 under the same submission, so it is the newer one. 18
    // belongs to S-2 and plays no part in the S-1 lookup.
    fixture.tracker->track(TrackerFixture::values("17", 1, "S-1"));
    fixture.tracker->track(TrackerFixture::values("18", 1, "S-2"));
    EXPECT_EQ(fixture.tracker->trackedSubmission("Office", "S-1")->jobID, "17");
    // The queue must match as well as the submission identifier.
    EXPECT_EQ(fixture.tracker->trackedSubmission("Photo", "S-1"), std::nullopt);
    EXPECT_EQ(fixture.tracker->trackedSubmission("Office", "S-3"), std::nullopt);
}

TEST(BridgeJobTrackerTest, JobsOfTheLastFiveMinutesSurviveARestartThroughTheFile) {
    testing::TemporaryDirectory directory;
    const fs::path file = directory.path() / "recent-jobs.json";
    TimePoint now = start;
    // Both trackers read the same file and get no error handler.
    const auto make = [&] {
        return BridgeJobTracker(std::make_shared<FileBackedBridgeJobTrackingStore>(file), BridgeJobVisibilityPolicy::service(),
                                [&now] { return now; });
    };
    {
        BridgeJobTracker tracker = make();
        tracker.track(TrackerFixture::values("helper-1", 3));
        now += 200s;
        tracker.update("Office", "9", State::failed, true);
    }
    // At the restart helper-1 is 301 s old and job 9 is 101 s old. The reload drops the first,
    // keeps the second and reads back its observed flag from the file.
    now += 101s;
    BridgeJobTracker restarted = make();
    EXPECT_EQ(restarted.trackedJob("Office", "helper-1"), std::nullopt);
    ASSERT_TRUE(restarted.trackedJob("Office", "9"));
    EXPECT_TRUE(restarted.trackedJob("Office", "9")->wasObservedInCUPS);
}

} // namespace
} // namespace zephrin
