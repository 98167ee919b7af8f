// The durable job store: every print job the bridge has accepted, kept as one record file
// "durable-print-job.json" in the job's own folder and in memory, keyed by its helper job identifier.
// The record is the authority on a job between acceptance and CUPS; the worker, job status and cancel
// change its state only through the operations here, and createIfAbsent is the one atomic check of a
// repeated acceptance.
//
// The jobs folder is read once, on the first operation of the process: its direct entries and, so
// that accepted print-task jobs are resumed after a restart, the direct entries of its folder
// "print-task-uploads". A record file that cannot be read is skipped and left on disk, with a
// fileReadFailed event. Records are never removed from memory, nor files deleted.
//
// Safe to call from any thread: one mutex guards the records and every file access, held for each
// whole operation (its one file write included). Answers are copies. Writes throw the file system's
// error (AtomicFileError) or an encoding error; the record in memory then keeps its old value.
#pragma once

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobRecord.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

class BridgeDurablePrintJobStore {
public:
    using Record = BridgeDurablePrintJobRecord;
    // Gives the jobs folder; asked once, at loading.
    using RootDirectory = std::function<std::filesystem::path()>;
    // Makes a new record in state accepted for the given time, with createdAt and updatedAt set to it.
    using RecordMaker = std::function<Record(std::chrono::system_clock::time_point)>;

    static constexpr std::string_view recordFileName = "durable-print-job.json";
    // The upload custody store's folder inside the jobs folder.
    static constexpr std::string_view printTaskUploadsFolderName = "print-task-uploads";

    // The folder "jobs" inside the service's data folder.
    static std::filesystem::path defaultRootDirectory(const ServiceDirectories& directories);

    // Reads nothing yet. now stamps createdAt and updatedAt, to the whole second as the files keep them.
    BridgeDurablePrintJobStore(RootDirectory rootDirectory, WallClock now,
                               InfrastructureSupport support = InfrastructureSupport::noop());
    BridgeDurablePrintJobStore(const BridgeDurablePrintJobStore&) = delete;
    BridgeDurablePrintJobStore& operator=(const BridgeDurablePrintJobStore&) = delete;

    // The record with that identifier, or none.
    std::optional<Record> record(const std::string& helperJobID) ZEPHRIN_EXCLUDES(lock_);
    // Of the records with exactly this queue and submission identifier, the one created last; none when
    // there is none.
    std::optional<Record> record(const std::string& queueName, const std::string& submissionID) ZEPHRIN_EXCLUDES(lock_);
    // The records in state accepted or submitting, oldest createdAt first.
    std::vector<Record> resumableRecords() ZEPHRIN_EXCLUDES(lock_);
    // The records in state spooled: the jobs CUPS holds whose end the store does not know yet.
    std::vector<Record> spooledRecords() ZEPHRIN_EXCLUDES(lock_);

    // The stored record with that identifier. When there is none, makeRecord is called with the clock's
    // value, its record written and then kept; a repeated call answers the first record unchanged and
    // writes nothing. Throws when the write fails, keeping nothing.
    // Requires: makeRecord sets helperJobID to helperJobID.
    Record createIfAbsent(const std::string& helperJobID, const RecordMaker& makeRecord) ZEPHRIN_EXCLUDES(lock_);

    // The state operations: each answers the updated record, or none (writing nothing) for an unknown
    // identifier, and stamps updatedAt. An operation that changes nothing (a canceled record stays
    // canceled under every one of them; a record marked again as it already is) answers the record
    // as it is and touches neither it nor the disk.
    // State submitting; failureMessage removed. The record's folder is not synced: after a power loss
    // the file may hold the accepted record, which a restart takes up in the same way.
    std::optional<Record> markSubmitting(const std::string& helperJobID) ZEPHRIN_EXCLUDES(lock_);
    // State spooled with cupsJobID; failureMessage removed.
    std::optional<Record> markSpooled(const std::string& helperJobID, const std::string& cupsJobID) ZEPHRIN_EXCLUDES(lock_);
    // State failed with message (cupsJobID kept).
    std::optional<Record> markFailed(const std::string& helperJobID, const std::string& message) ZEPHRIN_EXCLUDES(lock_);
    // State completed.
    std::optional<Record> markCompleted(const std::string& helperJobID) ZEPHRIN_EXCLUDES(lock_);
    // State canceled. A completed or failed record is final: it is answered as it is, unchanged and
    // not written, so a printed job is never reported canceled.
    std::optional<Record> markCanceled(const std::string& helperJobID) ZEPHRIN_EXCLUDES(lock_);

private:
    // Applies change to a copy of the record and, when that changed anything, stamps, writes and keeps it.
    template <class Change>
    std::optional<Record> update(const std::string& helperJobID, Change change, FolderSync folderSync = FolderSync::afterRename)
        ZEPHRIN_EXCLUDES(lock_);
    // Reads the jobs folder on the first call.
    void loadIfNeeded() ZEPHRIN_REQUIRES(lock_);
    // Reads the record file of each visible entry of folder.
    void loadEntries(const std::filesystem::path& folder) ZEPHRIN_REQUIRES(lock_);
    // Creates the record's folder and replaces its record file.
    void write(const Record& record, FolderSync folderSync = FolderSync::afterRename) ZEPHRIN_REQUIRES(lock_);

    Mutex lock_;
    const RootDirectory rootDirectory_;
    const WallClock now_;
    const InfrastructureSupport support_;
    bool didLoad_ ZEPHRIN_GUARDED_BY(lock_) = false;
    std::map<std::string, Record> recordsByID_ ZEPHRIN_GUARDED_BY(lock_);
};

} // namespace zephrin
