// Where the page files and the record of one image-bundle submission live on disk, and the removal of
// job folders that are no longer needed. A durable submission stages its pages in a fresh folder of
// its own in the jobs folder; only once the service has decided to accept it as a new job is that
// folder moved to the job's folder, named from the queue and the submission identifier, so a retry,
// a replay or a mismatching resubmission never touches the files of a job already accepted. A dry run
// stages in a throw-away folder under the temporary folder. Every submission runs the expiry pass
// over the jobs folder first.
//
// An immutable value over its clock, identifier maker and folder providers; all state is in the file
// system. Safe from any thread; two passes may run at once (a folder removed by the other counts as a
// failed removal). The cleanup never throws; createDirectory and moveIntoJobDirectory throw the file
// system's error.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

struct PrintSubmissionStagingCleanupSummary {
    std::int64_t inspected = 0;   // entries listed in the jobs folder, of any name
    std::int64_t removed = 0;     // folders deleted
    std::int64_t failed = 0;      // deletions that failed

    friend bool operator==(const PrintSubmissionStagingCleanupSummary&, const PrintSubmissionStagingCleanupSummary&) = default;
};

class PrintSubmissionStagingStore {
public:
    using DirectoryProvider = std::function<std::filesystem::path()>;

    static constexpr std::string_view dryRunFolderName = "ZephrinDodIzozudDryRun";
    static constexpr std::string_view jobFolderPrefix = "job-";
    static constexpr std::string_view recordFileName = "durable-print-job.json";
    // A folder whose record is older than this and no longer needed is removed.
    static constexpr std::chrono::seconds expiry{86400};
    // Longest sanitized identifier, in user-perceived characters and in bytes (so a folder name with
    // its suffix stays within the 255 bytes a file name may hold).
    static constexpr std::size_t maximumComponentCharacters = 80;
    static constexpr std::size_t maximumComponentBytes = 200;

    // makeID gives a fresh unique identifier (the service: an upper-case UUID).
    PrintSubmissionStagingStore(WallClock now, std::function<std::string()> makeID, DirectoryProvider jobCacheRootDirectoryProvider,
                                DirectoryProvider temporaryDirectoryProvider, InfrastructureSupport support = InfrastructureSupport::noop());

    // The job folder of the queue's submission: "job-", the sanitized submission identifier and "-"
    // with the job's 16-digit tag, so two submissions share a folder only when they share queue and
    // identifier. Does not create it.
    std::filesystem::path durableJobStagingDirectory(const std::string& queueName, const std::string& submissionID) const;

    // A new folder in the jobs folder for the pages of one durable submission before its outcome is
    // decided: "job-staging-" and a new identifier. Does not create it.
    std::filesystem::path submissionStagingDirectory() const;

    // A new folder for a dry run: in the temporary folder, "ZephrinDodIzozudDryRun" and in it "job-",
    // the sanitized identifier (a new one when absent or blank), "-" and a new identifier. Does not
    // create it.
    std::filesystem::path dryRunStagingDirectory(const std::optional<std::string>& submissionID) const;

    // One expiry pass over the jobs folder: a "job-" folder whose record is in a final state, or
    // spooled (CUPS holds its own copy), or that has no readable record, is removed once it was last
    // modified more than 24 hours ago. Other entries are never touched. Records fileCleanupFailed and
    // fileCleanupCompleted. Never throws.
    PrintSubmissionStagingCleanupSummary cleanupExpiredJobCaches() const;

    // The identifier trimmed, every scalar that is not a letter, mark, digit, "-" or "_" replaced by
    // "-", dashes trimmed from both ends, cut to maximumComponentCharacters whole characters within
    // maximumComponentBytes; a new identifier when nothing is left.
    std::string sanitizedPathComponent(std::string_view identifier) const;

    // Creates the folder and its missing parents, private to the user (0700); an existing folder is
    // no error. Throws AtomicFileError.
    static void createDirectory(const std::filesystem::path& directory);

    // Removes the folder with everything in it; every failure is ignored.
    static void removeDirectoryIfPresent(const std::filesystem::path& directory);

    // Moves the staged folder to the job folder in one rename. A job folder left without a record by
    // an acceptance that never completed is replaced; one holding a record is never touched, and the
    // move then fails. Throws std::filesystem::filesystem_error.
    static void moveIntoJobDirectory(const std::filesystem::path& stagingDirectory, const std::filesystem::path& jobDirectory);

private:
    // The trimmed identifier, or a new one when it is absent or blank.
    std::string identifierOrNew(const std::optional<std::string>& identifier) const;
    // True when the folder's record says it may go: a final or spooled state, or no readable record.
    static bool mayRemove(const std::filesystem::path& folder);

    const WallClock now_;
    const std::function<std::string()> makeID_;
    const DirectoryProvider jobCacheRootDirectoryProvider_;
    const DirectoryProvider temporaryDirectoryProvider_;
    const InfrastructureSupport support_;
};

} // namespace zephrin
