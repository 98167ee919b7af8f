// When the bridge last accepted a print for each of its queues, per bridge: the record and the store
// that keeps it, so the local printer list can show a last-printed time. One record per helper
// identifier and queue. The store must be safe to call from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zephrin {

struct PrintApplicationPrinterUsageRecord {
    std::string helperID;
    std::string queueName;
    // The queue's names when the record was written.
    std::string displayName;
    std::string modelName;
    std::optional<std::chrono::system_clock::time_point> lastPrintedAt;
    std::chrono::system_clock::time_point updatedAt;

    // The record's key: helper identifier, "|" and queue name.
    std::string key() const { return helperID + "|" + queueName; }

    friend bool operator==(const PrintApplicationPrinterUsageRecord&, const PrintApplicationPrinterUsageRecord&) = default;
};

class PrintApplicationPrinterUsageStoring {
public:
    virtual ~PrintApplicationPrinterUsageStoring() = default;

    // The record of the helper and queue; none when there is none or it cannot be read. Never throws.
    virtual std::optional<PrintApplicationPrinterUsageRecord> usageRecord(const std::string& helperID, const std::string& queueName) const = 0;
    // Stores the record under its key, replacing the one there, and saves; throws when it cannot save.
    virtual void upsertUsageRecord(const PrintApplicationPrinterUsageRecord& record) = 0;
};

} // namespace zephrin
