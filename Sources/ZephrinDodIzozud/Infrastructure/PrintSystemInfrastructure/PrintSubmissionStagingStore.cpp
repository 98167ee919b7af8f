/*
 * Implements the staging store: folder paths derived from identifiers, BridgeJobIdentity tags and
 * makeID_, folder creation, the rename that turns a staging folder into a job folder, and the
 * expiry pass. Path functions compute names only; createDirectory, moveIntoJobDirectory,
 * removeDirectoryIfPresent and the cleanup touch the file system. The cleanup lists the jobs
 * folder, keeps "job-" folders, filters them first by lstat age and then by the state in their
 * record, removes what passes and records one event per failure plus a summary.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PrintSubmissionStagingStore.hpp"

#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <system_error>

namespace zephrin {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::system_clock;

// Begins with jobFolderPrefix "job-", so the expiry pass treats a leftover staging folder like a
// job folder: lacking a record, it goes once older than the expiry.
constexpr std::string_view stagingFolderPrefix = "job-staging-";
// Record states after which CUPS, not the job folder, holds what is left to print.
constexpr std::array<std::string_view, 4> releasedStates{"completed", "failed", "canceled", "spooled"};

// The entry's last modification, without following a link; none when it cannot be read.
std::optional<Clock::time_point> modificationTime(const fs::path& entry) {
    // lstat reads a link's own time rather than its target's, so a link pointing elsewhere is aged
    // by itself.
    struct stat status {};
    if (::lstat(entry.c_str(), &status) != 0) return std::nullopt;
    // The whole seconds and nanoseconds of st_mtim are added and converted to the system clock's
    // tick.
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(status.st_mtim.tv_sec) +
                                                                          std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// Flushes the folder's entries to disk, so a rename inside it survives a power loss. Best effort: the
// rename itself has already succeeded.
void syncFolder(const fs::path& folder) {
    // O_DIRECTORY makes the open fail on anything but a folder; any failure just skips the sync.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// True for a character allowed in a folder name made from an identifier.
bool isAllowedInComponent(char32_t scalar) { return scalar == U'-' || scalar == U'_' || isLetterMarkOrNumber(scalar); }

} // namespace

PrintSubmissionStagingStore::PrintSubmissionStagingStore(WallClock now, std::function<std::string()> makeID,
                                                         DirectoryProvider jobCacheRootDirectoryProvider,
                                                         DirectoryProvider temporaryDirectoryProvider, InfrastructureSupport support)
    : now_(std::move(now)),
      makeID_(std::move(makeID)),
      jobCacheRootDirectoryProvider_(std::move(jobCacheRootDirectoryProvider)),
      temporaryDirectoryProvider_(std::move(temporaryDirectoryProvider)),
      support_(std::move(support)) {}

fs::path PrintSubmissionStagingStore::durableJobStagingDirectory(const std::string& queueName, const std::string& submissionID) const {
    // The tag comes from both queue and submission identifier, so the same identifier sent to two
    // queues gives two folders.
    const std::string tag = BridgeJobIdentity::jobTag(BridgeJobIdentity::helperJobID(queueName, submissionID));
    return jobCacheRootDirectoryProvider_() /
           (std::string(jobFolderPrefix) + sanitizedPathComponent(identifierOrNew(submissionID)) + "-" + tag);
}

fs::path PrintSubmissionStagingStore::submissionStagingDirectory() const {
    // makeID_ runs on every call, so two calls give two different folders.
    return jobCacheRootDirectoryProvider_() / (std::string(stagingFolderPrefix) + makeID_());
}

fs::path PrintSubmissionStagingStore::dryRunStagingDirectory(const std::optional<std::string>& submissionID) const {
    const std::string component = sanitizedPathComponent(identifierOrNew(submissionID));
    // The trailing new identifier keeps two dry runs with the same submission identifier in
    // separate folders.
    return temporaryDirectoryProvider_() / dryRunFolderName / (std::string(jobFolderPrefix) + component + "-" + makeID_());
}

std::string PrintSubmissionStagingStore::identifierOrNew(const std::optional<std::string>& identifier) const {
    if (identifier) {
        std::string trimmed = trimmingWhitespaceAndNewlines(*identifier);
        if (!trimmed.empty()) return trimmed;
    }
    // Reached for an absent identifier or one that trims to nothing, so a blank identifier never
    // names a shared folder.
    return makeID_();
}

std::string PrintSubmissionStagingStore::sanitizedPathComponent(std::string_view identifier) const {
    // Example: "  a/b c!  " trims to "a/b c!", becomes "a-b-c-" after replacement, and "a-b-c"
    // after the dashes are trimmed below.
    std::u32string scalars = decodeScalars(trimmingWhitespaceAndNewlines(identifier));
    for (char32_t& scalar : scalars)
        if (!isAllowedInComponent(scalar)) scalar = U'-';
    const std::size_t first = scalars.find_first_not_of(U'-');
    // An empty or all-dash result (such as "///") would give no name, so a fresh identifier is
    // used instead.
    if (first == std::u32string::npos) return makeID_();
    const std::size_t last = scalars.find_last_not_of(U'-');
    const std::string component = encodeScalars(std::u32string_view(scalars).substr(first, last - first + 1));
    // Cut to whole characters first and then to the byte limit, each at a character boundary, so
    // no multi-byte scalar is split.
    return characterPrefixWithinBytes(characterPrefix(component, maximumComponentCharacters), maximumComponentBytes);
}

void PrintSubmissionStagingStore::createDirectory(const fs::path& directory) { createDirectoryWithMode(directory, 0700); }

void PrintSubmissionStagingStore::removeDirectoryIfPresent(const fs::path& directory) {
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing; an absent folder removes nothing.
    fs::remove_all(directory, ignored);
}

void PrintSubmissionStagingStore::moveIntoJobDirectory(const fs::path& stagingDirectory, const fs::path& jobDirectory) {
    std::error_code error;
    if (fs::exists(jobDirectory / recordFileName, error))
        throw fs::filesystem_error("job folder already holds a record", stagingDirectory, jobDirectory,
                                   std::make_error_code(std::errc::file_exists));
    // Nothing was accepted into a folder without a record: it is what an interrupted acceptance left.
    removeDirectoryIfPresent(jobDirectory);
    // Both folders lie in the jobs folder, so the rename moves the whole staged folder in one
    // step; it throws on failure, leaving the staging folder in place.
    fs::rename(stagingDirectory, jobDirectory);
    // Synced after the rename so the new name itself reaches the disk.
    syncFolder(jobDirectory.parent_path());
}

bool PrintSubmissionStagingStore::mayRemove(const fs::path& folder) {
    std::optional<std::string> text;
    try {
        // An absent record gives none, and a read failure throws AtomicFileError; both make the
        // folder removable.
        text = readFileIfPresent(folder / recordFileName);
    } catch (const AtomicFileError&) {
        return true;
    }
    if (!text) return true;
    // With exceptions off, text that is not JSON parses to a discarded value, which is not an
    // object and so makes the folder removable.
    const nlohmann::json record = nlohmann::json::parse(*text, nullptr, false);
    if (!record.is_object()) return true;
    const auto state = record.find("state");
    if (state == record.end() || !state->is_string()) return true;
    const std::string& value = state->get_ref<const std::string&>();
    // Example: "spooled" or "canceled" returns true; "printing" or any other state keeps the
    // folder.
    for (const std::string_view released : releasedStates)
        if (value == released) return true;
    return false;
}

PrintSubmissionStagingCleanupSummary PrintSubmissionStagingStore::cleanupExpiredJobCaches() const {
    const fs::path root = jobCacheRootDirectoryProvider_();
    std::vector<fs::path> entries;
    std::error_code error;
    // The listing stops at its first error, and any error abandons the whole pass with an all-zero
    // summary.
    fs::directory_iterator listing(root, error);
    for (fs::directory_iterator end; !error && listing != end; listing.increment(error))
        if (!listing->path().filename().string().starts_with('.')) entries.push_back(listing->path());
    if (error) {
        support_.record(InfrastructureEventName::fileCleanupFailed, InfrastructureEventCategory::file, InfrastructureEventSeverity::warning,
                        {{"root", LogLineText::fileName(root)}, {"reason", "list-directory-failed"}});
        return {};
    }

    // With an expiry of 86400 seconds, a folder last modified at exactly now minus one day is
    // kept; it must be strictly older.
    const Clock::time_point cutoff = now_() - expiry;
    PrintSubmissionStagingCleanupSummary summary{static_cast<std::int64_t>(entries.size()), 0, 0};
    for (const fs::path& entry : entries) {
        if (!entry.filename().string().starts_with(jobFolderPrefix)) continue;
        // The age first: it costs one lstat, while the record is read and parsed, and every submission
        // runs this over the whole history.
        const Clock::time_point modified = modificationTime(entry).value_or(Clock::time_point::min());
        if (!(modified < cutoff) || !mayRemove(entry)) continue;
        std::error_code removal;
        fs::remove_all(entry, removal);
        // A success skips the failure event; only failed removals are recorded one by one.
        if (!removal) {
            ++summary.removed;
            continue;
        }
        ++summary.failed;
        support_.record(InfrastructureEventName::fileCleanupFailed, InfrastructureEventCategory::file, InfrastructureEventSeverity::warning,
                        {{"path", LogLineText::fileName(entry)}, {"reason", removal.message()}});
    }
    support_.record(InfrastructureEventName::fileCleanupCompleted, InfrastructureEventCategory::file,
                    summary.failed > 0 ? InfrastructureEventSeverity::warning : InfrastructureEventSeverity::info,
                    {{"inspected", std::to_string(summary.inspected)},
                     {"removed", std::to_string(summary.removed)},
                     {"failed", std::to_string(summary.failed)}});
    return summary;
}

} // namespace zephrin
