#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePrintTaskUploadCustodyStore.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/DurableRecordFiles.hpp"

#include <algorithm>
#include <system_error>

namespace zephrin {
namespace fs = std::filesystem;
namespace files = durable_record_files;

using Record = BridgePrintTaskUploadRecord;
using StoreError = BridgePrintTaskUploadCustodyStore::StoreError;

namespace {

constexpr std::string_view pdfSignature = "%PDF-";

// Removes a unit's folder; a folder that cannot be removed is left, as nothing depends on it.
void removeFolder(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// What a submitted unit's folder must still keep, by the state of the durable job beside it.
enum class UnitFolderNeed {
    everything,   // the job is still to be handed to CUPS, or its record cannot be read
    records,      // CUPS holds the job and its own copy of the document: the unit's pages may go, but
                  // status and cancel need the records (also after a restart) while CUPS may print it
    nothing,      // the job is over: completed, failed or canceled
};

UnitFolderNeed unitFolderNeed(const std::string& unitFolder) {
    using State = BridgeDurablePrintJobRecord::State;
    try {
        const auto text = readFileIfPresent(fs::path(unitFolder) / BridgeDurablePrintJobStore::recordFileName);
        if (!text) return UnitFolderNeed::everything;
        switch (BridgeDurablePrintJobRecord::decode(*text).state) {
        case State::accepted:
        case State::submitting: return UnitFolderNeed::everything;
        case State::spooled: return UnitFolderNeed::records;
        case State::completed:
        case State::failed:
        case State::canceled: return UnitFolderNeed::nothing;
        }
    } catch (const std::exception&) {
    }
    return UnitFolderNeed::everything;
}

// Frees what the folder of a unit past its time to live no longer needs; answers whether the unit
// stays known.
bool keepsExpiredUnit(Record& unit) {
    std::error_code ignored;
    // A submit that stored the unit's job and then could not mark the unit submitted left it published:
    // it holds a job all the same, and is kept as a submitted unit from here on (in memory; the next
    // submit writes its file), so that its job's record decides what goes.
    if (unit.state == Record::State::published &&
        fs::exists(fs::path(unit.directoryPath) / BridgeDurablePrintJobStore::recordFileName, ignored))
        unit.state = Record::State::submitted;
    if (unit.state == Record::State::published) {
        removeFolder(unit.directoryPath);
        return false;
    }
    // A submitted unit stays known in this process for status and cancel, whatever goes from disk.
    if (!fs::exists(unit.directoryPath, ignored)) return true;
    switch (unitFolderNeed(unit.directoryPath)) {
    case UnitFolderNeed::everything: break;
    // The file by its own folder, which loading checked, not by the record's file path.
    case UnitFolderNeed::records:
        fs::remove(fs::path(unit.directoryPath) / BridgePrintTaskUploadCustodyStore::unitFileName, ignored);
        break;
    case UnitFolderNeed::nothing: removeFolder(unit.directoryPath); break;
    }
    return true;
}

} // namespace

const char* StoreError::what() const noexcept {
    switch (code_) {
    case Code::invalidUpload: return "The uploaded unit does not match its metadata.";
    case Code::expired: return "No print unit is held under this reference.";
    case Code::identityMismatch: return "The print unit belongs to another unit identity.";
    }
    return "Upload custody failure.";
}

std::int64_t BridgePrintTaskUploadCustodyStore::maximumUnitBytesFor(std::int64_t maxRequestBodyBytes) {
    return std::min(maxRequestBodyBytes, unitByteCeiling);
}

fs::path BridgePrintTaskUploadCustodyStore::defaultRootDirectory(const ServiceDirectories& directories) {
    return BridgeDurablePrintJobStore::defaultRootDirectory(directories) / BridgeDurablePrintJobStore::printTaskUploadsFolderName;
}

BridgePrintTaskUploadCustodyStore::BridgePrintTaskUploadCustodyStore(RootDirectory rootDirectory, std::int64_t maximumUnitBytes,
                                                                     std::chrono::seconds timeToLive, WallClock now,
                                                                     RandomSource random, InfrastructureSupport support)
    : rootDirectory_(std::move(rootDirectory)), maximumUnitBytes_(maximumUnitBytes), timeToLive_(timeToLive),
      now_(std::move(now)), random_(std::move(random)), support_(std::move(support)) {}

Record BridgePrintTaskUploadCustodyStore::publish(const UploadUnitMetadata& metadata, std::string_view data) {
    metadata.validate();
    if (data.size() != static_cast<std::uint64_t>(metadata.artifactByteCount)) throw StoreError(StoreError::Code::invalidUpload);
    if (data.size() > static_cast<std::uint64_t>(maximumUnitBytes_)) throw StoreError(StoreError::Code::invalidUpload);
    if (!data.starts_with(pdfSignature)) throw StoreError(StoreError::Code::invalidUpload);
    if (sha256Hex(data) != asciiLowercased(metadata.artifactDigest)) throw StoreError(StoreError::Code::invalidUpload);

    MutexLock lock(lock_);
    loadIfNeeded();
    removeExpiredUnits();
    for (const auto& [reference, held] : records_) {
        if (held.metadata.identity != metadata.identity) continue;
        if (held.metadata == metadata) return held;
        throw StoreError(StoreError::Code::identityMismatch);
    }

    Record record;
    record.createdAt = files::wholeSeconds(now_());
    record.expiresAt = record.createdAt + timeToLive_;
    record.uploadReference = "ptu_" + UUID::random(random_).lowercaseString();
    record.helperJobID = std::string(BridgeDurablePrintJobRecord::printTaskUnitJobIDPrefix) + UUID::random(random_).lowercaseString();
    record.metadata = metadata;
    const fs::path folder = rootDirectory_() / record.uploadReference;
    record.directoryPath = folder.string();
    record.filePath = (folder / unitFileName).string();
    record.state = Record::State::published;

    createDirectoryWithMode(folder, files::folderMode);
    try {
        writeFileAtomically(record.filePath, data, files::fileMode);
        files::write(folder / recordFileName, record.encode());
    } catch (...) {
        removeFolder(record.directoryPath);
        throw;
    }
    records_.emplace(record.uploadReference, record);
    return record;
}

Record BridgePrintTaskUploadCustodyStore::record(const std::string& reference, const UnitIdentity& identity) {
    MutexLock lock(lock_);
    loadIfNeeded();
    removeExpiredUnits();
    const auto found = records_.find(reference);
    return checkedUnit(found == records_.end() ? nullptr : &found->second, identity);
}

Record BridgePrintTaskUploadCustodyStore::recordForRemoteReference(const std::string& remoteReference,
                                                                   const UnitIdentity& identity) {
    MutexLock lock(lock_);
    loadIfNeeded();
    const auto found = std::find_if(records_.begin(), records_.end(),
                                    [&remoteReference](const auto& entry) { return entry.second.helperJobID == remoteReference; });
    return checkedUnit(found == records_.end() ? nullptr : &found->second, identity);
}

Record BridgePrintTaskUploadCustodyStore::markSubmitted(const std::string& reference) {
    MutexLock lock(lock_);
    loadIfNeeded();
    const auto found = records_.find(reference);
    if (found == records_.end()) throw StoreError(StoreError::Code::expired);
    Record submitted = found->second;
    submitted.state = Record::State::submitted;
    files::write(fs::path(submitted.directoryPath) / recordFileName, submitted.encode());
    found->second = submitted;
    return submitted;
}

Record BridgePrintTaskUploadCustodyStore::checkedUnit(const Record* record, const UnitIdentity& identity) {
    if (record == nullptr) throw StoreError(StoreError::Code::expired);
    if (record->metadata.identity != identity) throw StoreError(StoreError::Code::identityMismatch);
    return *record;
}

void BridgePrintTaskUploadCustodyStore::loadIfNeeded() {
    if (didLoad_) return;
    // Set first: a folder that cannot be read stays unread for the life of the process.
    didLoad_ = true;
    for (const fs::path& entry : files::visibleEntries(rootDirectory_())) {
        const fs::path file = entry / recordFileName;
        std::optional<Record> record = files::read<Record>(file, &Record::decode, support_);
        if (!record) continue;
        // Expiry deletes the folder a record names: only a record that names its own folder is trusted.
        if (record->directoryPath != entry.string() || record->uploadReference != entry.filename().string()) {
            files::reportUnreadable(file, "the record names another folder", support_);
            continue;
        }
        std::string reference = record->uploadReference;
        records_.insert_or_assign(std::move(reference), std::move(*record));
    }
}

void BridgePrintTaskUploadCustodyStore::removeExpiredUnits() {
    const auto now = now_();
    for (auto entry = records_.begin(); entry != records_.end();) {
        if (entry->second.expiresAt > now || keepsExpiredUnit(entry->second)) {
            ++entry;
        } else {
            entry = records_.erase(entry);
        }
    }
}

} // namespace zephrin
