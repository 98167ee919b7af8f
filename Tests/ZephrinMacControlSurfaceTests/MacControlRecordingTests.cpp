/*
 * Tests the two event sinks. The first is the in-memory recorder: it keeps a bounded set of the
 * newest metrics, logs and audits, counts what it drops, redacts log text and reports all of this
 * in a diagnostic snapshot. The second is the file logger: it creates its folder, appends one
 * timestamped, sanitized line per call with owner-only permissions, rotates once to a ".1" file
 * past a byte bound, and loses a line without throwing when it cannot write. The threading tests
 * check that concurrent callers lose no events and no lines.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlFileLogger.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"

namespace zephrin {
namespace {

using testing::TemporaryDirectory;

// Only the value varies between metrics, so the entries that are kept can be told apart by it.
MacControlMetricEvent metric(int value) { return {"m", static_cast<double>(value), std::nullopt, {}}; }

TEST(MacControlEventRecorderTest, KeepsOnlyTheNewestEventsAndCountsTheDropped) {
    // With a capacity of three, the five metrics 0 to 4 leave 2, 3 and 4, and two are dropped.
    MacControlInMemoryEventRecorder recorder(3);
    for (int i = 0; i < 5; ++i) recorder.recordMetric(metric(i));
    recorder.recordLog(MacControlLogEvent("error", "token=abc", std::nullopt, {}));
    const std::vector<MacControlMetricEvent> kept = recorder.metrics();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.front().value, 2);
    EXPECT_EQ(kept.back().value, 4);
    EXPECT_EQ(recorder.logs().front().message, "token=<redacted>");
    const MacControlDiagnosticSnapshot snapshot =
        recorder.diagnosticSnapshot(MacControlServiceState::running, 2, true, MacControlErrorCode::commandFailed);
    EXPECT_EQ(snapshot, (MacControlDiagnosticSnapshot{MacControlServiceState::running, 2, true, MacControlErrorCode::commandFailed,
                                                      1, 3, 0, 0, 2, 0}));
}

TEST(MacControlEventRecorderTest, EventsFromManyThreadsAllArrive) {
    // The capacity is far above the 8 × 500 = 4000 events of each kind, so any count below 4000
    // means lost events, not dropped ones.
    MacControlInMemoryEventRecorder recorder(100000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&recorder] {
            for (int i = 0; i < 500; ++i) {
                recorder.recordMetric(metric(i));
                recorder.recordAudit(MacControlAuditEvent{"a", "accepted", std::nullopt, {}});
            }
        });
    for (std::thread& thread : threads) thread.join();
    const auto snapshot = recorder.diagnosticSnapshot(MacControlServiceState::checking, 0, false, std::nullopt);
    EXPECT_EQ(snapshot.recentMetricCount, 4000);
    EXPECT_EQ(snapshot.recentAuditCount, 4000);
    EXPECT_EQ(snapshot.droppedMetricCount, 0);
}

TEST(MacControlFileLoggerTest, CreatesTheFolderAndAppendsOneSanitizedLinePerMessage) {
    TemporaryDirectory directory;
    const auto time = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));   // 2026-01-01T00:00:00Z
    // The injected clock fixes the timestamp. The folder is two levels deep and does not exist
    // yet, so the logger must create it.
    MacControlFileLogger logger("menu-app.debug.log", directory.path() / "logs" / "deep", [time] { return time; });
    logger.record("first Bearer abc");
    logger.record("second");
    const std::vector<std::string> lines = testing::readLines(logger.logURL());
    // Each line is the bracketed ISO time, a space and the message; the bearer value is replaced
    // before the line is written.
    EXPECT_EQ(lines, (std::vector<std::string>{"[2026-01-01T00:00:00Z] first Bearer <redacted>", "[2026-01-01T00:00:00Z] second"}));
    EXPECT_EQ(testing::readFile(logger.logURL()).back(), '\n');
    struct stat status{};
    ASSERT_EQ(::stat(logger.logURL().c_str(), &status), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(MacControlFileLoggerTest, WritersOnManyThreadsNeverOverwriteEachOther) {
    TemporaryDirectory directory;
    std::vector<std::thread> threads;
    // Six loggers write 200 lines each to one file, so exactly 1200 whole lines must come out.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&directory, t] {
            // Each thread has its own logger, as two apps would.
            MacControlFileLogger logger("shared.log", directory.path());
            for (int i = 0; i < 200; ++i) logger.record("writer " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> lines = testing::readLines(directory.path() / "shared.log");
    ASSERT_EQ(lines.size(), 1200u);
    // Every line must still carry the end of its own timestamp followed by its writer prefix. A
    // line split or merged by another writer would fail this.
    for (const std::string& line : lines) ASSERT_NE(line.find("] writer "), std::string::npos) << line;
}

TEST(MacControlFileLoggerTest, RotatesOnceToADotOneFilePastTheBound) {
    TemporaryDirectory directory;
    // The bound is 200 bytes and each line is about 57 bytes, so 30 lines cross the bound several
    // times. The extra 80 bytes checked below allow for the one line written past the bound.
    MacControlFileLogger logger("app.log", directory.path(), systemWallClock(), 200);
    for (int i = 0; i < 30; ++i) logger.record("line " + std::to_string(i) + " with some padding to grow");
    const std::filesystem::path older = directory.path() / "app.log.1";
    ASSERT_TRUE(std::filesystem::exists(older));
    EXPECT_LE(std::filesystem::file_size(directory.path() / "app.log"), 200u + 80u);
    EXPECT_LE(std::filesystem::file_size(older), 200u + 80u);
    const std::vector<std::string> newest = testing::readLines(directory.path() / "app.log");
    ASSERT_FALSE(newest.empty());
    EXPECT_NE(newest.back().find("line 29 "), std::string::npos);
    // Rotation keeps only one older file: no ".2" file ever appears.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), std::filesystem::directory_iterator()), 2);
}

TEST(MacControlFileLoggerTest, AnUnwritableFolderLosesTheLineQuietly) {
    TemporaryDirectory directory;
    // A plain file stands where the folder must be created, so creating the folder fails.
    directory.write("blocker", "a file where the folder should be");
    MacControlFileLogger logger("app.log", directory.path() / "blocker");
    EXPECT_NO_THROW(logger.record("lost"));
}

} // namespace
} // namespace zephrin
