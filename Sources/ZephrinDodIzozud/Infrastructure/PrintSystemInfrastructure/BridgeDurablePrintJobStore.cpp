/*
 * Implements the durable job store. Every public operation takes lock_, loads the jobs folder on
 * first use, and answers copies taken from recordsByID_, a map ordered by helper job identifier.
 * State changes all go through update: it changes a copy of the record, writes it to disk, and
 * replaces the kept record only after the write succeeds. A throwing write therefore leaves memory
 * as it was. createIfAbsent follows the same order, writing the file before keeping the new
 * record.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/DurableRecordFiles.hpp"

#include <algorithm>

namespace zephrin {
namespace fs = std::filesystem;
namespace files = durable_record_files;

using Record = BridgeDurablePrintJobRecord;
using State = BridgeDurablePrintJobRecord::State;

fs::path BridgeDurablePrintJobStore::defaultRootDirectory(const ServiceDirectories& directories) {
    return directories.dataDirectory / "jobs";
}

BridgeDurablePrintJobStore::BridgeDurablePrintJobStore(RootDirectory rootDirectory, WallClock now, InfrastructureSupport support)
    : rootDirectory_(std::move(rootDirectory)), now_(std::move(now)), support_(std::move(support)) {}

std::optional<Record> BridgeDurablePrintJobStore::record(const std::string& helperJobID) {
    MutexLock lock(lock_);
    loadIfNeeded();
    // Returns a copy, so callers never hold a reference into the map.
    const auto found = recordsByID_.find(helperJobID);
    if (found == recordsByID_.end()) return std::nullopt;
    return found->second;
}

std::optional<Record> BridgeDurablePrintJobStore::record(const std::string& queueName, const std::string& submissionID) {
    MutexLock lock(lock_);
    loadIfNeeded();
    const Record* latest = nullptr;
    // Scans every record. With the strict ">", a tie in createdAt keeps the first record met in
    // map order: for two records created in the same second, "helper-a" wins over "helper-b".
    for (const auto& [id, candidate] : recordsByID_) {
        if (candidate.queueName != queueName || candidate.submissionID != submissionID) continue;
        if (latest == nullptr || candidate.createdAt > latest->createdAt) latest = &candidate;
    }
    if (latest == nullptr) return std::nullopt;
    return *latest;
}

std::vector<Record> BridgeDurablePrintJobStore::resumableRecords() {
    MutexLock lock(lock_);
    loadIfNeeded();
    std::vector<Record> records;
    for (const auto& [id, candidate] : recordsByID_)
        if (candidate.isResumable()) records.push_back(candidate);
    // The stable sort keeps the map's identifier order among records that share a createdAt.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.createdAt < b.createdAt; });
    return records;
}

std::vector<Record> BridgeDurablePrintJobStore::spooledRecords() {
    MutexLock lock(lock_);
    loadIfNeeded();
    std::vector<Record> records;
    for (const auto& [id, candidate] : recordsByID_)
        if (candidate.state == State::spooled) records.push_back(candidate);
    return records;
}

Record BridgeDurablePrintJobStore::createIfAbsent(const std::string& helperJobID, const RecordMaker& makeRecord) {
    MutexLock lock(lock_);
    loadIfNeeded();
    // The stored record is answered as it is, even if makeRecord would now build something
    // different; makeRecord is not called at all.
    if (const auto found = recordsByID_.find(helperJobID); found != recordsByID_.end()) return found->second;
    // Truncated to the whole second, so the kept record equals what a reload of its file decodes.
    Record record = makeRecord(files::wholeSeconds(now_()));
    // Written before it is kept: if the write throws, nothing is stored and a later call tries
    // again.
    write(record);
    recordsByID_.emplace(helperJobID, record);
    return record;
}

std::optional<Record> BridgeDurablePrintJobStore::markSubmitting(const std::string& helperJobID) {
    // An accepted record and a submitting one are taken up alike after a restart, so the record that
    // a power loss might bring back in place of this one does as well: the job's way to CUPS does
    // not wait for the folder's sync.
    return update(
        helperJobID,
        [](Record& record) {
            // A canceled record comes back unchanged, so update sees no difference and writes
            // nothing.
            if (record.state == State::canceled) return;
            record.state = State::submitting;
            record.failureMessage.reset();
        },
        FolderSync::leftToCaller);
}

std::optional<Record> BridgeDurablePrintJobStore::markSpooled(const std::string& helperJobID, const std::string& cupsJobID) {
    return update(helperJobID, [&cupsJobID](Record& record) {
        if (record.state == State::canceled) return;
        record.state = State::spooled;
        // Overwrites any cupsJobID already present.
        record.cupsJobID = cupsJobID;
        record.failureMessage.reset();
    });
}

std::optional<Record> BridgeDurablePrintJobStore::markFailed(const std::string& helperJobID, const std::string& message) {
    return update(helperJobID, [&message](Record& record) {
        if (record.state == State::canceled) return;
        record.state = State::failed;
        // cupsJobID is left as it is, so a job that failed after spooling still names its CUPS
        // job.
        record.failureMessage = message;
    });
}

std::optional<Record> BridgeDurablePrintJobStore::markCompleted(const std::string& helperJobID) {
    return update(helperJobID, [](Record& record) {
        if (record.state != State::canceled) record.state = State::completed;
    });
}

std::optional<Record> BridgeDurablePrintJobStore::markCanceled(const std::string& helperJobID) {
    return update(helperJobID, [](Record& record) {
        if (record.state != State::completed && record.state != State::failed) record.state = State::canceled;
    });
}

template <class Change>
std::optional<Record> BridgeDurablePrintJobStore::update(const std::string& helperJobID, Change change, FolderSync folderSync) {
    // The clock is read before the lock: a clock never needs the store.
    const auto now = files::wholeSeconds(now_());
    MutexLock lock(lock_);
    loadIfNeeded();
    const auto found = recordsByID_.find(helperJobID);
    if (found == recordsByID_.end()) return std::nullopt;
    // A copy is changed, so the kept record stays intact if the change or the write throws.
    Record changed = found->second;
    change(changed);
    // Nothing to write: two roads that end one job both end it, and the clean-up may have removed the
    // folder of a final job in between, which a write would bring back.
    if (changed == found->second) return changed;
    // Stamped only after the comparison; stamping first would always make the records differ and
    // force a write on every call.
    changed.updatedAt = now;
    write(changed, folderSync);
    // Replaced only after the write has returned.
    found->second = changed;
    return changed;
}

void BridgeDurablePrintJobStore::loadIfNeeded() {
    if (didLoad_) return;
    // Set first: a folder that cannot be read stays unread for the life of the process.
    didLoad_ = true;
    const fs::path root = rootDirectory_();
    loadEntries(root);
    // The uploads folder is read second, and loadEntries uses insert_or_assign, so when both
    // folders hold the same helper job identifier, the record in the uploads folder is the one
    // kept.
    loadEntries(root / printTaskUploadsFolderName);
}

void BridgeDurablePrintJobStore::loadEntries(const fs::path& folder) {
    for (const fs::path& entry : files::visibleEntries(folder)) {
        // A missing or unreadable file gives none and the entry is skipped.
        std::optional<Record> record = files::read<Record>(entry / recordFileName, &Record::decode, support_);
        if (!record) continue;
        // The key comes from the file's content, not from the folder's name.
        std::string helperJobID = record->helperJobID;
        recordsByID_.insert_or_assign(std::move(helperJobID), std::move(*record));
    }
}

void BridgeDurablePrintJobStore::write(const Record& record, FolderSync folderSync) {
    // Encoding comes first, so an encoding error throws before anything on disk is touched.
    const std::string text = record.encode();
    const fs::path folder(record.stagingDirectoryPath);
    // The folder comes from the record itself and is created again if it is absent.
    createDirectoryWithMode(folder, files::folderMode);
    files::write(folder / recordFileName, text, folderSync);
}

} // namespace zephrin
