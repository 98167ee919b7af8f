/*
 * Implements the usage store as a read-modify-write over one JSON state file under a single mutex.
 * A lookup reads every record and picks one by key. An upsert reads them all, replaces the one
 * under the record's key and writes the whole set back. encode and decode fix the JSON form of one
 * record.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedPrinterUsageStore.hpp"

#include "ZephrinBridgeCore/PrintJob/ReferenceDate.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

namespace zephrin {
namespace fs = std::filesystem;
using namespace json_decoding;

fs::path FileBackedPrinterUsageStore::defaultStorageURL(const ServiceDirectories& directories) { return directories.dataDirectory / fileName; }

FileBackedPrinterUsageStore::FileBackedPrinterUsageStore(fs::path storageURL, InfrastructureSupport support)
    : file_(std::move(storageURL), std::move(support)) {}

std::optional<PrintApplicationPrinterUsageRecord> FileBackedPrinterUsageStore::usageRecord(const std::string& helperID,
                                                                                         const std::string& queueName) const {
    MutexLock lock(lock_);
    std::map<std::string, PrintApplicationPrinterUsageRecord> records;
    try {
        records = readRecordsLocked();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The key comes from a record holding only the helper id and queue name, with its other
    // members left empty.
    const auto found = records.find(PrintApplicationPrinterUsageRecord{helperID, queueName, {}, {}, {}, {}}.key());
    if (found == records.end()) return std::nullopt;
    return found->second;
}

void FileBackedPrinterUsageStore::upsertUsageRecord(const PrintApplicationPrinterUsageRecord& record) {
    MutexLock lock(lock_);
    // Unlike the lookup, a read failure propagates here, so nothing is written over a file that
    // could not be set aside.
    std::map<std::string, PrintApplicationPrinterUsageRecord> records = readRecordsLocked();
    // An existing record under the same key is replaced whole.
    records.insert_or_assign(record.key(), record);
    saveRecordsLocked(records);
}

std::map<std::string, PrintApplicationPrinterUsageRecord> FileBackedPrinterUsageStore::readRecordsLocked() const {
    return file_.readRecords<PrintApplicationPrinterUsageRecord>(&FileBackedPrinterUsageStore::decode);
}

void FileBackedPrinterUsageStore::saveRecordsLocked(const std::map<std::string, PrintApplicationPrinterUsageRecord>& records) const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // ordered_json keeps insertion order, so members appear sorted by key, as the std::map
    // iterates them.
    for (const auto& [key, record] : records) object[key] = encode(record);
    file_.write(object);
}

nlohmann::ordered_json FileBackedPrinterUsageStore::encode(const PrintApplicationPrinterUsageRecord& record) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["helperID"] = record.helperID;
    object["queueName"] = record.queueName;
    object["displayName"] = record.displayName;
    object["modelName"] = record.modelName;
    // An absent lastPrintedAt is left out rather than written as null, and decode reads a missing
    // member as absent.
    if (record.lastPrintedAt) object["lastPrintedAt"] = secondsSinceReferenceDate(*record.lastPrintedAt);
    object["updatedAt"] = secondsSinceReferenceDate(record.updatedAt);
    return object;
}

PrintApplicationPrinterUsageRecord FileBackedPrinterUsageStore::decode(const nlohmann::json& object) {
    requireObject(object, "printer usage record");
    PrintApplicationPrinterUsageRecord record;
    record.helperID = requireString(object, "helperID");
    record.queueName = requireString(object, "queueName");
    record.displayName = requireString(object, "displayName");
    record.modelName = requireString(object, "modelName");
    if (const JSON* lastPrintedAt = optionalValue(object, "lastPrintedAt"))
        record.lastPrintedAt = decodeSecondsSinceReferenceDate(*lastPrintedAt, "lastPrintedAt");
    record.updatedAt = decodeSecondsSinceReferenceDate(requireValue(object, "updatedAt"), "updatedAt");
    return record;
}

} // namespace zephrin
