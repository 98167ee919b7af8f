#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairedDeviceRecordFileStore.hpp"

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"

#include <string>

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

void SystemPairedDeviceRecordFileStore::recordFailure(std::string_view operation, int errorNumber) const {
    support_.record(InfrastructureEventName::keychainOperationFailed, InfrastructureEventCategory::keychain,
                    InfrastructureEventSeverity::error,
                    {{"operation", std::string(operation)}, {"osStatus", std::to_string(errorNumber)}, {"account", std::string(account)}});
}

std::vector<PairedDeviceRecord> SystemPairedDeviceRecordFileStore::loadRecords() {
    std::optional<std::string> contents;
    try {
        contents = readFileIfPresent(fileURL_);
    } catch (const AtomicFileError& error) {
        recordFailure("read", error.errorNumber());
        throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
    if (!contents) return {};
    try {
        return decodePairedDeviceRecords(*contents);
    } catch (const JSONDecodingError& error) {
        support_.record(InfrastructureEventName::keychainOperationFailed, InfrastructureEventCategory::keychain,
                        InfrastructureEventSeverity::error, {{"operation", "decode"}, {"reason", error.what()}});
        throw;
    }
}

void SystemPairedDeviceRecordFileStore::saveRecords(const std::vector<PairedDeviceRecord>& records) {
    const std::string contents = encodePairedDeviceRecords(records) + "\n";
    try {
        createDirectoryWithMode(folder_, folderMode);
        writeFileAtomically(fileURL_, contents, fileMode);
    } catch (const AtomicFileError& error) {
        recordFailure("write", error.errorNumber());
        throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
}

} // namespace zephrin
