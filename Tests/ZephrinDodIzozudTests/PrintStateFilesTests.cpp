/*
 * Tests two JSON file stores: the printer usage store, keyed by helper and queue, and the
 * recent-jobs store of tracked bridge jobs. Each test prepares files in a temporary directory,
 * sometimes writing malformed content first. It then checks what the store reads back, what it
 * writes, the file's permissions and the diagnostics sent to the recording support. In both stores
 * a bad record is skipped with a diagnostic, and an unreadable file is moved to a ".unreadable"
 * copy instead of being overwritten on the next write.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedBridgeJobTrackingStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedPrinterUsageStore.hpp"
#include "RecordingInfrastructureSupport.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/UnwritableFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

// Update stamps are stored as seconds from the reference epoch that the test below subtracts, so
// this instant is stored as 794,044,800.
const TimePoint now = TimePoint(std::chrono::seconds(1'772'352'000));

// Both time fields get the same instant, which the file test relies on when it compares
// lastPrintedAt with updatedAt.
PrintApplicationPrinterUsageRecord usage(const std::string& queue, TimePoint at) { return {"helper-1", queue, queue + " name", "Model", at, at}; }

// A queued Office job whose submission ID is derived from its job ID, so distinct IDs give
// distinct records.
TrackedBridgeJob trackedJob(const std::string& jobID, TimePoint submittedAt) {
    TrackedBridgeJob job;
    job.queueName = "Office";
    job.jobID = jobID;
    job.jobName = "Holiday [ZR-0123456789abcdef]";
    job.estimatedPages = 2;
    job.submissionID = "S-" + jobID;
    job.submittedAt = submittedAt;
    job.lastKnownState = BridgeJobState::queued;
    return job;
}

TEST(PrinterUsageStoreTest, KeepsOneRecordPerHelperAndQueueInItsFile) {
    testing::TemporaryDirectory directory;
    // The data folder does not exist yet, so the first upsert must create it along with the file.
    const fs::path file = directory.path() / "data" / "printer-usage.json";
    FileBackedPrinterUsageStore store(file);
    EXPECT_EQ(store.usageRecord("helper-1", "Office"), std::nullopt);

    store.upsertUsageRecord(usage("Office", now));
    // A second upsert for the same helper and queue replaces the first instead of adding a record.
    store.upsertUsageRecord(usage("Office", now + 60s));
    store.upsertUsageRecord(usage("Photo", now));
    EXPECT_EQ(store.usageRecord("helper-1", "Office"), usage("Office", now + 60s));
    EXPECT_EQ(store.usageRecord("helper-2", "Office"), std::nullopt);
    // The file is readable and writable by its owner only, which is mode 0600.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const nlohmann::json stored = nlohmann::json::parse(testing::readFile(file));
    // Records are keyed as helper ID, a bar, then queue name, so the two Office upserts share one
    // key.
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at("helper-1|Office").at("lastPrintedAt"), stored.at("helper-1|Office").at("updatedAt"));
    // Seconds since 2001-01-01 UTC.
    EXPECT_DOUBLE_EQ(stored.at("helper-1|Photo").at("updatedAt").get<double>(), 1'772'352'000.0 - 978'307'200.0);

    // A record without "lastPrintedAt" reads without it.
    directory.write("data/printer-usage.json",
                    R"({"helper-1|Office":{"helperID":"helper-1","queueName":"Office","displayName":"O","modelName":"M","updatedAt":1.5}})");
    EXPECT_EQ(store.usageRecord("helper-1", "Office")->lastPrintedAt, std::nullopt);
}

TEST(PrinterUsageStoreTest, SkipsABadRecordWithADiagnosticAndKeepsTheOthers) {
    testing::TemporaryDirectory directory;
    RecordingInfrastructureSupport recording;
    // The second record lacks the display name, model name and update time.
    const fs::path file = directory.write("printer-usage.json", R"({"helper-1|Office":{"helperID":"helper-1","queueName":"Office","displayName":"O","modelName":"M","updatedAt":10},)"
                                                               R"("helper-1|Bad":{"helperID":"helper-1","queueName":"Bad"}})");
    FileBackedPrinterUsageStore store(file, recording.support);
    EXPECT_TRUE(store.usageRecord("helper-1", "Office"));
    ASSERT_EQ(recording.events().size(), 1u);
    EXPECT_EQ(store.usageRecord("helper-1", "Bad"), std::nullopt);
    EXPECT_EQ(recording.events().at(0).name, InfrastructureEventName::fileReadFailed);
    // The diagnostic's reason names the key of the skipped record.
    EXPECT_NE(recording.events().at(0).fields.at("reason").find("helper-1|Bad"), std::string::npos);

    // Writing keeps the good record read from the file alongside the new one.
    store.upsertUsageRecord(usage("Photo", now));
    const nlohmann::json stored = nlohmann::json::parse(testing::readFile(file));
    EXPECT_TRUE(stored.contains("helper-1|Office"));
    EXPECT_TRUE(stored.contains("helper-1|Photo"));
}

TEST(PrinterUsageStoreTest, AFileThatCannotBeReadIsSetAsideNeverOverwritten) {
    // Invalid JSON, and valid JSON that is an array instead of an object, both count as
    // unreadable.
    for (const std::string text : {"{not json", "[1,2]"}) {
        SCOPED_TRACE(text);
        testing::TemporaryDirectory directory;
        RecordingInfrastructureSupport recording;
        const fs::path file = directory.write("printer-usage.json", text);
        FileBackedPrinterUsageStore store(file, recording.support);
        store.upsertUsageRecord(usage("Office", now));
        // Before writing, the store moves the original text to a .unreadable copy, then stores the
        // new record on its own.
        EXPECT_EQ(testing::readFile(directory.path() / "printer-usage.json.unreadable"), text);
        EXPECT_EQ(store.usageRecord("helper-1", "Office"), usage("Office", now));
        EXPECT_EQ(recording.events().at(0).name, InfrastructureEventName::fileReadFailed);
        // The diagnostic's path names only the containing folder and the file, not the full path.
        EXPECT_EQ(recording.events().at(0).fields.at("path"), (directory.path().filename() / "printer-usage.json").string());
    }
}

TEST(PrinterUsageStoreTest, AnUnwritableFolderFailsTheUpsertAndLeavesTheFileAlone) {
    testing::TemporaryDirectory directory;
    const fs::path file = directory.write("data/printer-usage.json", "{}");
    // In a child, which exits 0 only when the upsert threw: a read-only mount (for root) ends with it.
    EXPECT_EXIT(
        {
            testing::makeFolderUnwritableForThisProcess(directory.path() / "data");
            FileBackedPrinterUsageStore store(file);
            try {
                // Only a throwing upsert exits 0; returning normally exits 1 and fails the death
                // test.
                store.upsertUsageRecord(usage("Office", now));
            } catch (...) {
                std::_Exit(0);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
    // Restores write access so the file can be read and the temporary directory removed.
    fs::permissions(directory.path() / "data", fs::perms::owner_all);
    // The failed upsert left the original content unchanged.
    EXPECT_EQ(testing::readFile(file), "{}");
}

TEST(RecentJobsFileTest, SavesAndLoadsTheJobsOfTheLastFiveMinutes) {
    testing::TemporaryDirectory directory;
    const fs::path file = directory.path() / "data" / "recent-jobs.json";
    FileBackedBridgeJobTrackingStore store(file);
    // A missing file loads as no jobs.
    EXPECT_TRUE(store.loadTrackedJobs(now, 300).empty());

    // This job is completed and 301 seconds old, outside the 300-second window.
    TrackedBridgeJob completed = trackedJob("7", now - 301s);
    completed.lastKnownState = BridgeJobState::completed;
    // Job 1 sits exactly at the window's edge and is kept, so the bound is inclusive.
    const std::map<std::string, TrackedBridgeJob> jobs{{"Office::1", trackedJob("1", now - 300s)},
                                                       {"Office::2", trackedJob("2", now - 10s)},
                                                       {"Office::7", completed}};
    store.saveTrackedJobs(jobs);
    // A new store on the same path shows that the jobs come from the file, not from memory.
    const auto loaded = FileBackedBridgeJobTrackingStore(file).loadTrackedJobs(now, 300);
    EXPECT_EQ(loaded, (std::map<std::string, TrackedBridgeJob>{{"Office::1", jobs.at("Office::1")}, {"Office::2", jobs.at("Office::2")}}));
}

TEST(RecentJobsFileTest, SkipsAMalformedJobAndSetsAsideAnUnreadableFile) {
    testing::TemporaryDirectory directory;
    RecordingInfrastructureSupport recording;
    nlohmann::json stored = nlohmann::json::object();
    stored["Office::1"] = trackedJob("1", now - 5s).toJSON();
    // A record with only queue and job IDs is malformed and is skipped with one diagnostic.
    stored["Office::2"] = {{"queueName", "Office"}, {"jobID", "2"}};
    const fs::path file = directory.write("recent-jobs.json", stored.dump());
    const auto loaded = FileBackedBridgeJobTrackingStore(file, recording.support).loadTrackedJobs(now, 300);
    EXPECT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded.contains("Office::1"));
    EXPECT_EQ(recording.events().size(), 1u);

    directory.write("recent-jobs.json", "garbage");
    FileBackedBridgeJobTrackingStore store(file, recording.support);
    // Unreadable content loads as empty, and the next save sets it aside before writing.
    EXPECT_TRUE(store.loadTrackedJobs(now, 300).empty());
    store.saveTrackedJobs({{"Office::3", trackedJob("3", now)}});
    EXPECT_EQ(testing::readFile(directory.path() / "recent-jobs.json.unreadable"), "garbage");
}

} // namespace
} // namespace zephrin
