#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairedDeviceRecordFileStore.hpp"

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/UnreadableFile.hpp"

#include <map>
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

void SystemPairedDeviceRecordFileStore::recordFailure(std::string_view operation, int errorNumber) const {
    support_.record(InfrastructureEventName::keychainOperationFailed, InfrastructureEventCategory::keychain,
                    InfrastructureEventSeverity::error,
                    {{"operation", std::string(operation)},
                     {"osStatus", std::to_string(errorNumber)},
                     {"account", std::string(account)},
                     {"path", LogLineText::fileName(fileURL_)},
                     {"reason", std::generic_category().message(errorNumber)}});
}

std::vector<PairedDeviceRecord> SystemPairedDeviceRecordFileStore::setAsideCorrupt(const std::string& reason) const {
    std::map<std::string, std::string> fields{
        {"operation", "decode"}, {"account", std::string(account)}, {"path", LogLineText::fileName(fileURL_)}, {"reason", reason}};
    const int failure = UnreadableFile::setAside(fileURL_);
    if (failure != 0) fields.emplace("setAside", "failed: " + std::generic_category().message(failure));
    else fields.emplace("setAside", UnreadableFile::asidePath(fileURL_).filename().string());
    support_.record(InfrastructureEventName::keychainOperationFailed, InfrastructureEventCategory::keychain,
                    InfrastructureEventSeverity::error, fields);
    if (failure != 0) throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    return {};
}

std::vector<PairedDeviceRecord> SystemPairedDeviceRecordFileStore::loadRecords() {
    std::optional<std::string> contents;
    try {
        contents = readFileIfPresent(fileURL_);
    } catch (const AtomicFileError& error) {
        // The contents may be fine (a full descriptor table, a folder in the way): kept, and tried again.
        recordFailure("read", error.errorNumber());
        throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
    if (!contents) return {};
    try {
        return decodePairedDeviceRecords(*contents);
    } catch (const std::exception& error) {
        return setAsideCorrupt(contents->empty() ? "empty file" : error.what());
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
