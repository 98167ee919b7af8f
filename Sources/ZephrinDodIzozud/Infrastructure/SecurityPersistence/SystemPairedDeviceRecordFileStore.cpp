/*
 * Reads and writes the paired-device records file and reports its failures as
 * keychainOperationFailed events. loadRecords reads and decodes the file, and hands decode
 * failures to setAsideCorrupt. Read failures and failed set-asides go through
 * recordLoadFailureOnce, which compares them with reportedLoadFailure_ under mutex_. A successful
 * load clears that memory. saveRecords writes the whole encoded list atomically and records every
 * write failure.
 */
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairedDeviceRecordFileStore.hpp"

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/UnreadableFile.hpp"

#include <string>
#include <system_error>

namespace zephrin {

namespace {
constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;
} // namespace

SystemPairedDeviceRecordFileStore::SystemPairedDeviceRecordFileStore(std::filesystem::path folder, InfrastructureSupport support)
    : folder_(std::move(folder)), fileURL_(folder_ / (std::string(account) + ".json")), support_(std::move(support)) {}

std::filesystem::path SystemPairedDeviceRecordFileStore::defaultFolder(const ServiceDirectories& directories) {
    return directories.dataDirectory / "Security";
}

SystemPairedDeviceRecordFileStore::EventFields SystemPairedDeviceRecordFileStore::failureFields(std::string_view operation,
                                                                                                 int errorNumber) const {
    // osStatus carries the raw error number, and reason carries its readable text.
    return {{"operation", std::string(operation)},
            {"osStatus", std::to_string(errorNumber)},
            {"account", std::string(account)},
            {"path", LogLineText::fileName(fileURL_)},
            {"reason", std::generic_category().message(errorNumber)}};
}

void SystemPairedDeviceRecordFileStore::recordFailure(const EventFields& fields) const {
    support_.record(InfrastructureEventName::keychainOperationFailed, InfrastructureEventCategory::keychain,
                    InfrastructureEventSeverity::error, fields);
}

void SystemPairedDeviceRecordFileStore::recordLoadFailureOnce(const EventFields& fields) {
    {
        // The compare and the store happen under the lock, but the event is recorded after the
        // lock is released, so support never runs while mutex_ is held.
        MutexLock lock(mutex_);
        // Two failures are equal only when every field matches, error number and reason included.
        // A different failure is recorded and becomes the one remembered.
        if (reportedLoadFailure_ == fields) return;
        reportedLoadFailure_ = fields;
    }
    recordFailure(fields);
}

std::vector<PairedDeviceRecord> SystemPairedDeviceRecordFileStore::setAsideCorrupt(const std::string& reason) {
    EventFields fields{
        {"operation", "decode"}, {"account", std::string(account)}, {"path", LogLineText::fileName(fileURL_)}, {"reason", reason}};
    const int failure = UnreadableFile::setAside(fileURL_);
    // A successful move is always recorded, since the next load finds no file and cannot repeat
    // it.
    if (failure == 0) {
        fields.emplace("setAside", UnreadableFile::asidePath(fileURL_).filename().string());
        recordFailure(fields);
        return {};
    }
    fields.emplace("setAside", "failed: " + std::generic_category().message(failure));
    // A failed move goes through the once-only path. Each retried load finds the same corrupt file
    // and fails in the same way.
    recordLoadFailureOnce(fields);
    throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
}

std::vector<PairedDeviceRecord> SystemPairedDeviceRecordFileStore::loadRecords() {
    std::optional<std::string> contents;
    try {
        contents = readFileIfPresent(fileURL_);
    } catch (const AtomicFileError& error) {
        // The contents may be fine (a full descriptor table, a folder in the way): kept, and tried again.
        recordLoadFailureOnce(failureFields("read", error.errorNumber()));
        throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
    std::vector<PairedDeviceRecord> records;
    if (contents) {
        try {
            records = decodePairedDeviceRecords(*contents);
        } catch (const std::exception& error) {
            // An empty file gets its own reason instead of the decoder's message. setAsideCorrupt
            // either yields empty records or throws.
            records = setAsideCorrupt(contents->empty() ? "empty file" : error.what());
        }
    }
    // Reached only when the load produced records (possibly empty). Clearing the memory lets the
    // next failure be recorded again.
    MutexLock lock(mutex_);
    reportedLoadFailure_.reset();
    return records;
}

void SystemPairedDeviceRecordFileStore::saveRecords(const std::vector<PairedDeviceRecord>& records) {
    const std::string contents = encodePairedDeviceRecords(records) + "\n";
    try {
        createDirectoryWithMode(folder_, folderMode);
        writeFileAtomically(fileURL_, contents, fileMode);
    } catch (const AtomicFileError& error) {
        // Write failures bypass the once-only path, so each one is logged, repeats included.
        recordFailure(failureFields("write", error.errorNumber()));
        throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
}

} // namespace zephrin
