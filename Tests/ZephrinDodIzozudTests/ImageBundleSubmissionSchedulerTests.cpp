/*
 * Drives a two-page submission through the real scheduler road and checks four things: the job is
 * spooled, it completes, the printer receives exactly one job, and a repeated submission only
 * replays the finished job.
 */
#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"
#include "ImageBundleSchedulerRoad.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using State = BridgeJobState;
using Record = BridgeDurablePrintJobRecord;
using testing::PrivateCupsd;

TEST(ImageBundleSubmissionSchedulerTest, TwoJPEGPagesReachTheLoopbackPrinterOnceAndTheStatusFollowsThemToCompletion) {
    testing::ImageBundleSchedulerRoad road;
    const PrintImageBundleSubmissionCommand command = road.twoPageCommand("loopback-1");
    const PrintSubmissionResult accepted = road.submissions.submitImageBundle(command);
    // The accepted ID follows from the queue and the submission ID alone, which is what lets the
    // retry below land on the same job.
    EXPECT_EQ(accepted.jobID, BridgeJobIdentity::helperJobID(road.queue, "loopback-1"));

    // The acceptance scheduled the hand-over on the worker's queue.
    runAndWait(*road.serialQueue, [] {});
    // The acceptance only scheduled the hand-over, so the serial queue must be drained before the
    // record can read spooled.
    const Record spooled = *road.durableStore->record(accepted.jobID);
    ASSERT_EQ(spooled.state, Record::State::spooled) << spooled.failureMessage.value_or("") << PrivateCupsd::shared().errorLog();

    const BridgeJobStatusSnapshot status = road.settledStatus(accepted.jobID);
    EXPECT_EQ(status.state, State::completed) << status.message;
    EXPECT_EQ(status.totalPages, 2);
    EXPECT_EQ(road.durableStore->record(accepted.jobID)->state, Record::State::completed);
    // One file at the printer means the scheduler passed the job on once.
    const auto jobs = road.printer.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << PrivateCupsd::shared().errorLog();
    EXPECT_GT(fs::file_size(jobs.front()), 0u);

    // The retry after completion is the replay: the same job, nothing printed again.
    road.cachedState->update({{road.queue, QueueStatus::idle}}, road.runtime.now());
    EXPECT_EQ(road.submissions.submitImageBundle(command).jobID, accepted.jobID);
    runAndWait(*road.serialQueue, [] {});
    int jobsOfThatName = 0;
    // Counts jobs in every state whose name matches the spooled record, so a second CUPS
    // submission would show up as 2.
    for (const auto& job : road.client->jobs(road.queue, "all"))
        if (job.value("job-name", "") == spooled.jobName) ++jobsOfThatName;
    EXPECT_EQ(jobsOfThatName, 1);
}

} // namespace
} // namespace zephrin
