#include "DurablePrintJobKill/DurablePrintJobKillRounds.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <random>

namespace zephrin {
namespace {

// A child accepting and working through jobs is killed with SIGKILL at random moments; after the
// restarts every accepted job has reached the print system exactly once. bench/durable-jobs runs
// more rounds.
TEST(DurablePrintJobKillTest, EveryAcceptedJobReachesThePrintSystemExactlyOnceAcrossKills) {
    testing::TemporaryDirectory directory;
    testing::DurablePrintJobKillOptions options;
    options.childProgram = ZEPHRIN_DURABLE_PRINT_JOB_KILL_PROGRAM;
    options.folder = directory.path();
    options.killedRounds = 50;
    options.jobsPerRound = 4;
    options.seed = std::random_device{}();

    const testing::DurablePrintJobKillReport report = testing::runDurablePrintJobKillRounds(options);
    SCOPED_TRACE(report.summary());
    EXPECT_TRUE(report.faults.empty());
    EXPECT_EQ(report.killedRounds, 50);
    EXPECT_GE(report.acceptedJobs, 4u);
    // A job killed between its record and its report is submitted without being counted accepted.
    EXPECT_GE(report.submittedJobs, report.acceptedJobs);
}

// The child kills itself after CUPS created its job and before the job's document went out; the next
// start submits again. CUPS must print the job once: the empty job of the same name is no answer.
TEST(DurablePrintJobKillTest, AKillBetweenTheCUPSJobAndItsDocumentStillPrintsOneCopy) {
    testing::TemporaryDirectory directory;
    testing::DurablePrintJobKillOptions options;
    options.childProgram = ZEPHRIN_DURABLE_PRINT_JOB_KILL_PROGRAM;
    options.folder = directory.path();
    options.killedRounds = 1;
    options.jobsPerRound = 1;
    options.killAtJobCreation = true;
    options.seed = std::random_device{}();

    const testing::DurablePrintJobKillReport report = testing::runDurablePrintJobKillRoundsOnCUPS(options);
    SCOPED_TRACE(report.summary());
    EXPECT_TRUE(report.faults.empty());
    EXPECT_EQ(report.killedRounds, 1);
    EXPECT_EQ(report.acceptedJobs, 1u);
    EXPECT_EQ(report.exactlyOnceJobs, 1u);
}

} // namespace
} // namespace zephrin
