// The printer-usage store over the file "printer-usage.json" in the service's data folder: a JSON
// object from record key to record, times in seconds since 2001-01-01 UTC, "lastPrintedAt" left out
// when absent. Nothing is kept in memory: every call reads the file, and an upsert writes it whole
// and atomically. A record that does not decode is skipped (with a diagnostic) and the others are
// kept; a file that cannot be read is set aside before a new one is written, never overwritten.
//
// Safe from any thread: one mutex serialises every read and read-modify-write of the file; no other
// lock is taken while it is held.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationPrinterUsageStoring.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/JSONStateFile.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string_view>

namespace zephrin {

class FileBackedPrinterUsageStore final : public PrintApplicationPrinterUsageStoring {
public:
    static constexpr std::string_view fileName = "printer-usage.json";

    // "printer-usage.json" in the service's data folder.
    static std::filesystem::path defaultStorageURL(const ServiceDirectories& directories);

    explicit FileBackedPrinterUsageStore(std::filesystem::path storageURL, InfrastructureSupport support = InfrastructureSupport::noop());

    std::optional<PrintApplicationPrinterUsageRecord> usageRecord(const std::string& helperID, const std::string& queueName) const override
        ZEPHRIN_EXCLUDES(lock_);
    // Throws AtomicFileError when the file cannot be written, or cannot be read and set aside.
    void upsertUsageRecord(const PrintApplicationPrinterUsageRecord& record) override ZEPHRIN_EXCLUDES(lock_);

    // A record's JSON object, and back; decode throws JSONDecodingError for a missing or mistyped member.
    static nlohmann::ordered_json encode(const PrintApplicationPrinterUsageRecord& record);
    static PrintApplicationPrinterUsageRecord decode(const nlohmann::json& object);

private:
    std::map<std::string, PrintApplicationPrinterUsageRecord> readRecordsLocked() const ZEPHRIN_REQUIRES(lock_);
    void saveRecordsLocked(const std::map<std::string, PrintApplicationPrinterUsageRecord>& records) const ZEPHRIN_REQUIRES(lock_);

    const JSONStateFile file_;
    mutable Mutex lock_;
};

} // namespace zephrin
