/*
 * Tests the two domain policies that the tracker uses for bridge jobs. The status policy
 * recognises "already cancelled" messages from CUPS and estimates completed pages for paused or
 * printing jobs when CUPS gives no progress. The visibility policy decides how long an active job
 * stays visible and which tracked jobs are kept. The job helper builds tracked jobs whose age is
 * measured from one fixed instant, so every boundary in the tables is exact.
 */
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeJobStatusPolicy.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeJobVisibilityPolicy.hpp"
#include "ZephrinBridgeShared/Support/ISO8601.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using namespace std::chrono_literals;

// A fixed instant, so each case's age is exact and does not depend on the machine's clock.
const auto now = *parseISO8601("2026-12-13T12:00:00Z");

// submittedAt is now minus the age, so a negative age puts the submission in the future.
TrackedBridgeJob job(BridgeJobState state, std::int64_t pages, std::chrono::system_clock::duration age, std::int64_t polls = 0) {
    TrackedBridgeJob job;
    job.queueName = "Office";
    job.jobID = "helper-1";
    job.estimatedPages = pages;
    job.lastKnownState = state;
    job.submittedAt = now - age;
    job.activePollCount = polls;
    return job;
}

TEST(BridgeJobStatusPolicyTest, RecognisesAlreadyCancelledMessages) {
    // English matches ignore case and accept both spellings of "cancelled"; the short Chinese
    // form, the bare word "canceled" and the empty string are not taken as already cancelled.
    const std::vector<std::pair<std::string, bool>> cases{
        {"client-error-not-possible: Job #12 is ALREADY CANCELLED - can't cancel.", true},
        {"job already canceled", true},
        {"该任务已经取消，无需重复操作", true},
        {"已取消", false},
        {"canceled", false},
        {"", false},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(BridgeJobStatusPolicy::isAlreadyCanceledMessage(message), expected) << message;
}

TEST(BridgeJobStatusPolicyTest, ShowsAtMostOneCompletedPageWithoutCUPSProgress) {
    // Without a tracked job there is no estimate at all, not zero.
    EXPECT_FALSE(BridgeJobStatusPolicy::completedPagesForPausedJob(nullptr).has_value());
    EXPECT_FALSE(BridgeJobStatusPolicy::completedPagesForPrintingJob(nullptr).has_value());
    struct Case {
        std::int64_t pages, polls, paused, printing;
    };
    // Each case gives pages, active polls, expected paused count and expected printing count: a
    // one-page or empty job never counts a page, a paused job needs one poll and a printing job
    // two, and the count never rises above one (nine polls on two pages still give 1).
    const std::vector<Case> cases{
        {1, 5, 0, 0}, {4, 0, 0, 0}, {4, 1, 1, 0}, {4, 2, 1, 1}, {2, 9, 1, 1}, {0, 3, 0, 0},
        {std::numeric_limits<std::int64_t>::min(), 3, 0, 0},
    };
    for (const Case& c : cases) {
        const TrackedBridgeJob tracked = job(BridgeJobState::printing, c.pages, 0s, c.polls);
        EXPECT_EQ(BridgeJobStatusPolicy::completedPagesForPausedJob(&tracked), c.paused) << c.pages << "/" << c.polls;
        EXPECT_EQ(BridgeJobStatusPolicy::completedPagesForPrintingJob(&tracked), c.printing) << c.pages << "/" << c.polls;
    }
}

TEST(BridgeJobVisibilityPolicyTest, ActiveJobsStayVisibleForTheirPageWindow) {
    const auto policy = BridgeJobVisibilityPolicy::service();
    // The service policy's three values, which the visibility cases below depend on.
    EXPECT_EQ(policy, (BridgeJobVisibilityPolicy{90, 300, 45}));
    struct Case {
        BridgeJobState state;
        std::int64_t pages;
        std::chrono::system_clock::duration age;
        bool visible;
    };
    // The pairs pin a window of 45 s per page kept between 90 s and 300 s: 2 pages give 90 s, 3
    // give 135 s, 6 give 270 s, 10 are cut to 300 s, and 0 or negative pages get 90 s. Only active
    // states are shown, and a future submission still counts as visible.
    const std::vector<Case> cases{
        {BridgeJobState::printing, 2, 89s, true},       {BridgeJobState::printing, 2, 90s, false},
        {BridgeJobState::queued, 3, 134s, true},        {BridgeJobState::queued, 3, 135s, false},
        {BridgeJobState::paused, 6, 269s, true},        {BridgeJobState::paused, 6, 270s, false},
        {BridgeJobState::queued, 10, 299s, true},       {BridgeJobState::queued, 10, 300s, false},
        {BridgeJobState::queued, 0, 89s, true},         {BridgeJobState::queued, -5, 90s, false},
        {BridgeJobState::completed, 1, 5s, false},      {BridgeJobState::failed, 1, 5s, false},
        {BridgeJobState::unknown, 1, 5s, false},        {BridgeJobState::queued, 1, -10s, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(policy.isVisible(job(c.state, c.pages, c.age), now), c.visible)
            << rawValue(c.state) << " " << c.pages << " pages, " << std::chrono::duration<double>(c.age).count() << " s";
}

TEST(BridgeJobVisibilityPolicyTest, DropsOnlyCompletedJobsPastTheMaximum) {
    std::map<std::string, TrackedBridgeJob> jobs{
        {"fresh-completed", job(BridgeJobState::completed, 1, 299s)},
        {"edge-completed", job(BridgeJobState::completed, 1, 300s)},
        {"old-completed", job(BridgeJobState::completed, 1, 301s)},
        {"old-failed", job(BridgeJobState::failed, 1, 1h)},
        {"old-printing", job(BridgeJobState::printing, 1, 1h)},
    };
    // A date read from a file may lie at the far end of the clock's range; the age must not overflow.
    jobs.emplace("ancient-completed", job(BridgeJobState::completed, 1, 0s));
    // The earliest time_point makes now minus submittedAt overflow unless the age is computed with
    // care; such a job counts as past the maximum and is dropped.
    jobs.at("ancient-completed").submittedAt = std::chrono::system_clock::time_point::min();
    const auto retained = BridgeJobVisibilityPolicy::service().retainedJobs(jobs, now);
    std::vector<std::string> keys;
    for (const auto& entry : retained) keys.push_back(entry.first);
    // Completed jobs older than 300 s are dropped, exactly 300 s is kept, and failed or printing
    // jobs stay at any age; the expected keys are listed in alphabetical key order.
    EXPECT_EQ(keys, (std::vector<std::string>{"edge-completed", "fresh-completed", "old-failed", "old-printing"}));
}

} // namespace
} // namespace zephrin
