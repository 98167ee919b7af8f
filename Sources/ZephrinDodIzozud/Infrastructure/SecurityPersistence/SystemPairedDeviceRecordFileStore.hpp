// The paired-device store: the JSON list of records in one file, "paired-devices.v1.json" in the
// service's "Security" folder (folder 0700, file 0600), replaced whole and atomically on every save.
// Its only state is the load failure it reported last, under a lock of its own; the file itself is
// guarded by the registry, which calls the store only under its own lock.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRecordStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

namespace zephrin {

class SystemPairedDeviceRecordFileStore final : public PairedDeviceRecordStore {
public:
    // The store's account name; the file is named after it.
    static constexpr std::string_view account = "paired-devices.v1";

    // A store in folder; failures are reported to support.
    explicit SystemPairedDeviceRecordFileStore(std::filesystem::path folder,
                                               InfrastructureSupport support = InfrastructureSupport::noop());

    // The "Security" folder inside the service's data folder.
    static std::filesystem::path defaultFolder(const ServiceDirectories& directories);

    // The store's file.
    const std::filesystem::path& fileURL() const { return fileURL_; }

    // The stored records; empty when the file does not exist yet. A file that does not decode
    // (empty, garbage, cut short) is set aside as "<name>.unreadable" with one "decode"
    // keychainOperationFailed event naming it, and reads as empty: its phones pair again, and nobody
    // gains access. Throws pairingStoreUnavailable after recording a "read" event when the file
    // cannot be read (it is kept: the cause may pass), and after the "decode" event when a corrupt
    // file cannot be set aside, so nothing ever replaces it unseen. A failure that repeats the last
    // one, as while the load is retried, is not recorded again until a load has succeeded.
    std::vector<PairedDeviceRecord> loadRecords() override ZEPHRIN_EXCLUDES(mutex_);

    // Replaces the file by records, creating the folder 0700 when missing. Throws
    // pairingStoreUnavailable after recording a "write" failure event; the old file is then intact.
    void saveRecords(const std::vector<PairedDeviceRecord>& records) override;

private:
    using EventFields = std::map<std::string, std::string>;

    // The fields of a keychainOperationFailed event for an operation the file system refused with
    // errorNumber.
    EventFields failureFields(std::string_view operation, int errorNumber) const;
    // Records keychainOperationFailed with fields.
    void recordFailure(const EventFields& fields) const;
    // Records a failed load unless it repeats the failure reported last.
    void recordLoadFailureOnce(const EventFields& fields) ZEPHRIN_EXCLUDES(mutex_);
    // Sets the corrupt file aside and records why (reason); empty records. Throws
    // pairingStoreUnavailable when the file cannot be moved.
    std::vector<PairedDeviceRecord> setAsideCorrupt(const std::string& reason) ZEPHRIN_EXCLUDES(mutex_);

    std::filesystem::path folder_;
    std::filesystem::path fileURL_;
    InfrastructureSupport support_;
    Mutex mutex_;
    // The failed load recorded last; none after a load that succeeded.
    std::optional<EventFields> reportedLoadFailure_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
