// A print system for the kill test whose memory survives SIGKILL as the scheduler's does: every
// submission is one line "<job id> <job name>" appended to a journal file before the port answers,
// and a submission under a job name already in the journal answers that job again, as the CUPS client
// answers a job of the same tagged name. A line cut short by a kill is dropped when the journal is
// opened: that submission never answered, so the worker hands the job over again. Only submissions
// are supported; the other operations throw std::logic_error. Safe to share across threads.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zephrin::testing {

class JournalPrintSystemPort final : public PrintSystemPort {
public:
    // Opens (or creates) the journal. Throws std::system_error when it cannot be read or written.
    explicit JournalPrintSystemPort(std::filesystem::path journal);
    ~JournalPrintSystemPort() override;
    JournalPrintSystemPort(const JournalPrintSystemPort&) = delete;
    JournalPrintSystemPort& operator=(const JournalPrintSystemPort&) = delete;

    // The journal's complete lines as (job id, job name), in the order they were written.
    static std::vector<std::pair<std::int64_t, std::string>> readJournal(const std::filesystem::path& journal);

    PrintSystemSubmissionReceipt submitDocuments(const std::string& queueName,
                                                 const std::vector<PrintSystemPreparedDocument>& documents,
                                                 const std::string& jobName, const PrintSystemOptions& options,
                                                 std::int64_t copies, bool allowPhysicalPrint) override ZEPHRIN_EXCLUDES(mutex_);
    std::vector<PrintSystemRecord> driverOptionRecords(const std::string& queueName) override;
    PrintSystemRecord validateJob(const std::string& queueName, const std::string& documentFormat,
                                  const PrintSystemOptions& options, std::int64_t copies) override;
    void cancelJob(const std::string& queueName, const std::string& jobID, const std::string& expectedJobNamePrefix) override;
    std::vector<PrintSystemJob> jobs(const std::string& queueName, PrintSystemJobQueryScope scope) override;
    std::optional<PrintSystemJobProgressSnapshot> jobProgress(const std::string& jobID,
                                                              std::optional<std::int64_t> expectedPageCount,
                                                              const std::string& state) override;
    std::vector<PrintSystemQueueIdentity> queueIdentities() override;

private:
    Mutex mutex_;
    int descriptor_ = -1;
    std::map<std::string, std::int64_t> jobIDsByName_ ZEPHRIN_GUARDED_BY(mutex_);
    std::int64_t nextJobID_ ZEPHRIN_GUARDED_BY(mutex_) = 1;
};

} // namespace zephrin::testing
