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

SystemPairedDeviceRecordFileStore::SystemPairedDeviceRecordFileStore(std::filesystem::path folder,
                                                                     SecurityStoreEventRecorder recorder)
    : folder_(std::move(folder)), fileURL_(folder_ / (std::string(account) + ".json")), recorder_(std::move(recorder)) {}

std::filesystem::path SystemPairedDeviceRecordFileStore::defaultFolder(const ServiceDirectories& directories) {
    return directories.dataDirectory / "Security";
}

void SystemPairedDeviceRecordFileStore::recordFailure(std::string_view operation, std::string_view reason) const {
    recorder_(SecurityStoreEvent{
        .name = "keychainOperationFailed",
        .category = "keychain",
        .severity = "error",
        .fields = {{"operation", std::string(operation)}, {"reason", std::string(reason)}, {"account", std::string(account)}},
    });
}

std::vector<PairedDeviceRecord> SystemPairedDeviceRecordFileStore::loadRecords() {
    std::optional<std::string> contents;
    try {
        contents = readFileIfPresent(fileURL_);
    } catch (const AtomicFileError& error) {
        recordFailure("read", error.what());
        throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
    if (!contents) return {};
    try {
        return decodePairedDeviceRecords(*contents);
    } catch (const JSONDecodingError& error) {
        recordFailure("decode", error.what());
        throw;
    }
}

void SystemPairedDeviceRecordFileStore::saveRecords(const std::vector<PairedDeviceRecord>& records) {
    const std::string contents = encodePairedDeviceRecords(records) + "\n";
    try {
        createDirectoryWithMode(folder_, folderMode);
        writeFileAtomically(fileURL_, contents, fileMode);
    } catch (const AtomicFileError& error) {
        recordFailure("write", error.what());
        throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
}

} // namespace zephrin
