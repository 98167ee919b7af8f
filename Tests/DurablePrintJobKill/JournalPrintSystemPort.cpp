/*
 * Implements the journal print system. The constructor opens the journal for appending, cuts off
 * any partial last line and loads every recorded name and id, so the in-memory map and the next id
 * match the file. submitDocuments looks up, appends and advances under the mutex, so no two
 * submissions share an id. readJournal serves both the constructor and the test's final checks.
 */
#include "DurablePrintJobKill/JournalPrintSystemPort.hpp"

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace zephrin::testing {

namespace {

// Reads errno when it throws, so each caller calls it right after the failing system call, before
// anything else can change errno.
[[noreturn]] void throwSystemError(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// The length of the journal's complete lines: up to and with the last line feed.
std::size_t completeLength(const std::string& text) {
    // Example: "1 a\n2 b" gives 4, keeping "1 a\n"; text without any line feed gives 0, emptying
    // the journal.
    const std::size_t lastLineFeed = text.rfind('\n');
    return lastLineFeed == std::string::npos ? 0 : lastLineFeed + 1;
}

} // namespace

std::vector<std::pair<std::int64_t, std::string>> JournalPrintSystemPort::readJournal(const std::filesystem::path& journal) {
    const std::string text = readFileIfPresent(journal).value_or("");
    std::vector<std::pair<std::int64_t, std::string>> lines;
    std::size_t start = 0;
    // Text after the last line feed is never parsed, so a line cut short by a kill is ignored.
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) throw std::runtime_error("journal line without a job id: " + line);
        // The id is the text before the first space and the name is everything after it, spaces
        // included; a non-numeric id makes std::stoll throw.
        lines.emplace_back(std::stoll(line.substr(0, space)), line.substr(space + 1));
    }
    return lines;
}

JournalPrintSystemPort::JournalPrintSystemPort(std::filesystem::path journal) {
    descriptor_ = ::open(journal.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor_ < 0) throwSystemError("open journal");
    const std::string text = readFileIfPresent(journal).value_or("");
    // Truncation comes before parsing. With O_APPEND, the next write lands right after the last
    // complete line instead of joining a fragment.
    if (::ftruncate(descriptor_, static_cast<off_t>(completeLength(text))) != 0) throwSystemError("truncate journal");
    MutexLock lock(mutex_);
    for (const auto& [jobID, jobName] : readJournal(journal)) {
        // For a repeated name, emplace keeps the first id. nextJobID_ ends one past the highest
        // id: ids 1, 2, 5 give 6.
        jobIDsByName_.emplace(jobName, jobID);
        nextJobID_ = std::max(nextJobID_, jobID + 1);
    }
}

JournalPrintSystemPort::~JournalPrintSystemPort() { ::close(descriptor_); }

PrintSystemSubmissionReceipt JournalPrintSystemPort::submitDocuments(const std::string&, const std::vector<PrintSystemPreparedDocument>&,
                                                                     const std::string& jobName, const PrintSystemOptions&,
                                                                     std::int64_t, bool) {
    MutexLock lock(mutex_);
    // A name already journaled gets its recorded id with true and writes nothing, so a
    // resubmission after a kill never adds a second job.
    if (const auto found = jobIDsByName_.find(jobName); found != jobIDsByName_.end())
        return {std::to_string(found->second), true};
    const std::int64_t jobID = nextJobID_;
    // One write of the whole line: a kill leaves it whole, absent, or cut short (and dropped at the next open).
    const std::string line = std::to_string(jobID) + " " + jobName + "\n";
    // If the write fails or is short, it throws before the map or the next id change.
    if (::write(descriptor_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) throwSystemError("append to journal");
    jobIDsByName_.emplace(jobName, jobID);
    ++nextJobID_;
    return {std::to_string(jobID), false};
}

std::vector<PrintSystemRecord> JournalPrintSystemPort::driverOptionRecords(const std::string&) {
    throw std::logic_error("the journal print system only takes submissions");
}
PrintSystemRecord JournalPrintSystemPort::validateJob(const std::string&, const std::string&, const PrintSystemOptions&, std::int64_t) {
    throw std::logic_error("the journal print system only takes submissions");
}
void JournalPrintSystemPort::cancelJob(const std::string&, const std::string&, const std::string&) {
    throw std::logic_error("the journal print system only takes submissions");
}
std::vector<PrintSystemJob> JournalPrintSystemPort::jobs(const std::string&, PrintSystemJobQueryScope) {
    throw std::logic_error("the journal print system only takes submissions");
}
std::optional<PrintSystemJobProgressSnapshot> JournalPrintSystemPort::jobProgress(const std::string&, std::optional<std::int64_t>,
                                                                                const std::string&) {
    throw std::logic_error("the journal print system only takes submissions");
}
std::vector<PrintSystemQueueIdentity> JournalPrintSystemPort::queueIdentities() {
    throw std::logic_error("the journal print system only takes submissions");
}

} // namespace zephrin::testing
