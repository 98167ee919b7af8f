/*
 * Checks how PrintSubmissionStagingStore names, creates, moves and removes job folders on a real
 * temporary folder. One part covers how submission and queue identifiers become one bounded
 * folder-name component, and where durable, staging and dry-run folders go. The other covers
 * private folder creation, replacing a half-written job folder, and which job folders the
 * expired-cache cleanup deletes. StagingFixture wires the store to a fixed clock, a counting
 * identifier source and folders under its temporary directory. Its recorder captures the store's
 * infrastructure events, so the cleanup's summary event can be checked too.
 */
#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PrintSubmissionStagingStore.hpp"
#include "RecordingInfrastructureSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

// The only instant the store's clock returns; every folder age in the cleanup test is measured
// back from it.
const TimePoint now = TimePoint(std::chrono::seconds(1'772'352'000));

// A store over a temporary jobs folder and temporary folder, with identifiers ID-1, ID-2, ...
struct StagingFixture {
    // Declared before the store, and members are built in declaration order, so it already exists
    // when the store's folder lambdas capture this.
    testing::TemporaryDirectory directory;
    RecordingInfrastructureSupport recording;
    // Shared between the identifier lambda and the tests, so a test can reset it to zero and make
    // the next generated identifier ID-1 again.
    std::shared_ptr<std::atomic<int>> counter = std::make_shared<std::atomic<int>>(0);
    // The arguments are, in order, the clock, the identifier source, the jobs folder, the
    // temporary folder and the event support; the counter is pre-incremented, so the first
    // identifier drawn is ID-1.
    PrintSubmissionStagingStore store{[] { return now; }, [counter = counter] { return "ID-" + std::to_string(++*counter); },
                                      [this] { return directory.path() / "jobs"; }, [this] { return directory.path() / "tmp"; },
                                      recording.support};

    fs::path jobs() const { return directory.path() / "jobs"; }

    // A folder in the jobs folder, with a record of the state when given, last modified at.
    fs::path folder(const std::string& name, const std::optional<std::string>& recordText, TimePoint modified) const {
        const fs::path path = jobs() / name;
        fs::create_directories(path);
        // Without a record the folder looks like one left by an interrupted acceptance or a crash.
        if (recordText) directory.write(fs::path("jobs") / name / "durable-print-job.json", *recordText);
        // Runs after the record is written, because adding a file updates the folder's own
        // modification time, and the cleanup compares that time with now.
        setModified(path, modified);
        return path;
    }

    static void setModified(const fs::path& path, TimePoint modified) {
        // Whole seconds since the epoch with zero nanoseconds, so now - 86401s lands exactly 86401
        // seconds before the store's now.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(modified.time_since_epoch()).count();
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        // Sets access and modification times alike on the path itself, not on a link target;
        // ASSERT_EQ needs this function to return void.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        // Turns each recorded event name into its raw string through the name table, so tests
        // compare plain names such as "fileCleanupFailed".
        for (const InfrastructureEvent& event : recording.events()) names.emplace_back(infrastructureEventNameTable.rawValue(event.name));
        return names;
    }
};

// For example, stateRecord("completed") gives {"schemaVersion":1,"state":"completed"}, the record
// content the cleanup reads for a job's state.
std::string stateRecord(const std::string& state) { return R"({"schemaVersion":1,"state":")" + state + R"("})"; }

// The cases show the rules: surrounding spaces are trimmed, characters such as '/', ' ' and '.'
// become '-', leading and trailing dashes are dropped, non-ASCII letters stay, and the result is
// cut to 80 characters.
TEST(PrintSubmissionStagingStoreTest, SanitizesIdentifiersIntoOneFolderNameComponent) {
    StagingFixture fixture;
    const std::string eighty(80, 'a');
    // 80 characters of three bytes each make 240 bytes; the expected cut keeps 198 bytes, which is
    // 66 whole characters.
    const std::string chinese80 = [] {
        std::string text;
        for (int i = 0; i < 80; ++i) text += "照";
        return text;
    }();
    const struct {
        std::string identifier;
        std::string component;
    } cases[] = {
        {"  abc-123_x ", "abc-123_x"},
        {"a/b c", "a-b-c"},
        {"--abc--", "abc"},
        {"../../etc", "etc"},
        {"相片.一", "相片-一"},
        {eighty, eighty},
        {eighty + "b", eighty},
        // 80 characters of 3 bytes would not leave room for the folder's suffix within 255 bytes.
        {chinese80, chinese80.substr(0, 198)},
        {"-/-/", "ID-1"},
    };
    // The counter is reset for each case, so "-/-/", the one identifier that sanitizes to nothing,
    // falls back to the generated ID-1.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.identifier);
        *fixture.counter = 0;
        EXPECT_EQ(fixture.store.sanitizedPathComponent(entry.identifier), entry.component);
    }
}

TEST(PrintSubmissionStagingStoreTest, NamesJobFoldersByQueueAndSubmissionAndDryRunFoldersAnew) {
    StagingFixture fixture;
    // The folder's suffix is the job tag of the helper job ID for this queue and submission, so
    // the same pair gives the same folder on every call.
    const std::string tag = BridgeJobIdentity::jobTag(BridgeJobIdentity::helperJobID("Office", "abc"));
    EXPECT_EQ(fixture.store.durableJobStagingDirectory("Office", "abc"), fixture.jobs() / ("job-abc-" + tag));
    EXPECT_EQ(fixture.store.durableJobStagingDirectory("Office", "abc"), fixture.store.durableJobStagingDirectory("Office", "abc"));

    // Sanitizing and cutting never make two submissions share a job folder.
    const std::string long1 = std::string(90, 'x') + "1";
    // The two identifiers differ only in their 91st character, past the 80-character cut, so only
    // the tag suffix keeps their folders apart.
    const std::string long2 = std::string(90, 'x') + "2";
    EXPECT_NE(fixture.store.durableJobStagingDirectory("Office", long1), fixture.store.durableJobStagingDirectory("Office", long2));
    // "a/b" sanitizes to "a-b", yet the folders differ, because the tag comes from the identifier
    // as given.
    EXPECT_NE(fixture.store.durableJobStagingDirectory("Office", "a/b"), fixture.store.durableJobStagingDirectory("Office", "a-b"));
    EXPECT_NE(fixture.store.durableJobStagingDirectory("Office", "abc"), fixture.store.durableJobStagingDirectory("Office2", "abc"));
    // Identifiers of 91, 200 and 384 bytes must all give names within 255 bytes, the usual limit
    // for one path component.
    for (const std::string& identifier : {long1, std::string(200, 'x'), std::string(128 * 3, 'y')}) {
        SCOPED_TRACE(identifier.size());
        EXPECT_LE(fixture.store.durableJobStagingDirectory("Office", identifier).filename().string().size(), 255u);
    }

    *fixture.counter = 0;
    // Each submission staging folder takes one fresh identifier; with the counter reset it is
    // ID-1.
    EXPECT_EQ(fixture.store.submissionStagingDirectory(), fixture.jobs() / "job-staging-ID-1");
    // Dry-run folders live under the temporary folder and carry a fresh identifier after the
    // trimmed name, so repeated dry runs never share a folder.
    EXPECT_EQ(fixture.store.dryRunStagingDirectory(" abc "), fixture.directory.path() / "tmp" / "ZephrinDodIzozudDryRun" / "job-abc-ID-2");
    // A blank identifier sanitizes to nothing and is replaced by a generated one, so this call
    // draws two identifiers: ID-3 for the name and ID-4 for the suffix.
    EXPECT_EQ(fixture.store.dryRunStagingDirectory("  "), fixture.directory.path() / "tmp" / "ZephrinDodIzozudDryRun" / "job-ID-3-ID-4");
    // A missing identifier behaves like a blank one and draws ID-5 and ID-6.
    EXPECT_EQ(fixture.store.dryRunStagingDirectory(std::nullopt).filename(), "job-ID-5-ID-6");
}

TEST(PrintSubmissionStagingStoreTest, CreatesPrivateFoldersAndRemovesThemQuietly) {
    StagingFixture fixture;
    const fs::path folder = fixture.jobs() / "job-a";
    PrintSubmissionStagingStore::createDirectory(folder);
    // Calling it on a folder that already exists must not throw.
    PrintSubmissionStagingStore::createDirectory(folder);
    // Only the owner may read, write or enter the folder, that is mode 0700.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    fixture.directory.write("jobs/job-a/page-1.jpg", "x");
    // Removes the folder together with the page inside it.
    PrintSubmissionStagingStore::removeDirectoryIfPresent(folder);
    EXPECT_FALSE(fs::exists(folder));
    // A second removal of a folder that is already gone must not throw.
    PrintSubmissionStagingStore::removeDirectoryIfPresent(folder);
}

TEST(PrintSubmissionStagingStoreTest, MovesStagedPagesIntoAJobFolderButNeverOverAnAcceptedJob) {
    StagingFixture fixture;
    // The job folder's name is arbitrary; moveIntoJobDirectory takes any destination path.
    const fs::path job = fixture.jobs() / "job-abc-0123456789abcdef";

    // A folder without a record is what an interrupted acceptance left: it is replaced.
    fixture.directory.write("jobs/job-abc-0123456789abcdef/page-1.jpg", "stale");
    fixture.directory.write("jobs/job-staging-1/page-1.jpg", "new");
    // The stale page is replaced by the staged one, and the staging folder no longer exists
    // afterwards.
    PrintSubmissionStagingStore::moveIntoJobDirectory(fixture.jobs() / "job-staging-1", job);
    EXPECT_EQ(testing::readFile(job / "page-1.jpg"), "new");
    EXPECT_FALSE(fs::exists(fixture.jobs() / "job-staging-1"));

    // A folder holding a record belongs to an accepted job: it is left whole.
    fixture.directory.write("jobs/job-abc-0123456789abcdef/durable-print-job.json", stateRecord("accepted"));
    fixture.directory.write("jobs/job-staging-2/page-1.jpg", "other");
    // The refusal comes as filesystem_error and touches neither folder: the accepted job keeps its
    // page, and the staged page stays where it was.
    EXPECT_THROW(PrintSubmissionStagingStore::moveIntoJobDirectory(fixture.jobs() / "job-staging-2", job), fs::filesystem_error);
    EXPECT_EQ(testing::readFile(job / "page-1.jpg"), "new");
    EXPECT_TRUE(fs::exists(fixture.jobs() / "job-staging-2" / "page-1.jpg"));
}

TEST(PrintSubmissionStagingStoreTest, CleanupRemovesOnlyExpiredJobFoldersThatNoLongerHoldWork) {
    StagingFixture fixture;
    // One second past a day of age; the edge case at exactly 86400 seconds is kept, so a folder
    // must be strictly older than a day to go.
    const TimePoint expired = now - 86401s;
    const TimePoint edge = now - 86400s;
    const struct {
        std::string name;
        std::optional<std::string> record;
        TimePoint modified;
        bool removed;
    } cases[] = {
        {"job-completed-old", stateRecord("completed"), expired, true},
        {"job-failed-old", stateRecord("failed"), expired, true},
        {"job-canceled-old", stateRecord("canceled"), expired, true},
        // CUPS holds its own copy of a spooled job's pages.
        {"job-spooled-old", stateRecord("spooled"), expired, true},
        {"job-completed-edge", stateRecord("completed"), edge, false},
        {"job-completed-new", stateRecord("completed"), now, false},
        {"job-accepted-old", stateRecord("accepted"), expired, false},
        {"job-submitting-old", stateRecord("submitting"), expired, false},
        {"job-norecord-old", std::nullopt, expired, true},
        {"job-norecord-new", std::nullopt, now - 10s, false},
        {"job-badjson-old", std::string("{not json"), expired, true},
        {"job-statenumber-old", std::string(R"({"state":3})"), expired, true},
        {"job-staging-crashed", std::nullopt, expired, true},
        {"print-task-uploads", std::nullopt, expired, false},
        {"Job-upper-old", stateRecord("completed"), expired, false},
    };
    // Expired folders are removed if they are terminal or spooled, have no record, or have a
    // record whose state cannot be read. Accepted and submitting jobs, young folders, and names
    // without the lowercase "job-" prefix stay.
    for (const auto& entry : cases) fixture.folder(entry.name, entry.record, entry.modified);
    // A hidden folder is skipped entirely even with an expired completed record, and it is not
    // counted as inspected.
    fixture.directory.write("jobs/.hidden/durable-print-job.json", stateRecord("completed"));
    StagingFixture::setModified(fixture.jobs() / ".hidden", expired);

    const PrintSubmissionStagingCleanupSummary summary = fixture.store.cleanupExpiredJobCaches();
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(fs::exists(fixture.jobs() / entry.name), !entry.removed);
    }
    EXPECT_TRUE(fs::exists(fixture.jobs() / ".hidden"));
    // Fifteen folders are inspected, without the hidden one. Eight are removed: four completed,
    // failed, canceled or spooled jobs, plus four without a usable record, including the crashed
    // staging folder. None fails.
    EXPECT_EQ(summary, (PrintSubmissionStagingCleanupSummary{15, 8, 0}));
    // The summary event is the last one recorded, and its counts are decimal strings.
    const InfrastructureEvent completed = fixture.recording.events().back();
    EXPECT_EQ(completed.name, InfrastructureEventName::fileCleanupCompleted);
    EXPECT_EQ(completed.severity, InfrastructureEventSeverity::info);
    EXPECT_EQ(completed.fields, (std::map<std::string, std::string>{{"failed", "0"}, {"inspected", "15"}, {"removed", "8"}}));
}

TEST(PrintSubmissionStagingStoreTest, CleanupOfAMissingJobsFolderReportsTheListingAndRemovesNothing) {
    StagingFixture fixture;
    // The fixture never creates the jobs folder, so listing it fails; the summary is all zeros and
    // the only event is that failure.
    EXPECT_EQ(fixture.store.cleanupExpiredJobCaches(), (PrintSubmissionStagingCleanupSummary{0, 0, 0}));
    ASSERT_EQ(fixture.eventNames(), std::vector<std::string>{"fileCleanupFailed"});
    EXPECT_EQ(fixture.recording.events().at(0).fields.at("reason"), "list-directory-failed");
}

} // namespace
} // namespace zephrin
