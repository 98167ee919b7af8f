// Each queue's last capability snapshot, served again for 600 seconds without asking CUPS: every path
// that needs a queue's capability asks here, and the control app's refreshes force a rebuild. A forced
// rebuild whose fingerprint differs from the replaced snapshot's drops the queue's cached ticket
// validations. One entry per queue name ever asked for, kept in memory only. Safe to share across
// threads: one lock guards the map, held only to read, remove or store an entry, never while a
// snapshot is built; the validation cache's own lock is taken only after it is released.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrinterCapabilitySnapshot.hpp"
#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketShaper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketValidationCache.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

struct CachedPrinterCapabilitySnapshot {
    PrinterCapabilitySnapshot snapshot;
    std::string fingerprint;
    std::chrono::system_clock::time_point createdAt;

    friend bool operator==(const CachedPrinterCapabilitySnapshot&, const CachedPrinterCapabilitySnapshot&) = default;
};

// The cache status of a look-up.
namespace BridgeQualityCapabilityCacheStatus {
inline constexpr std::string_view hit = "hit";
inline constexpr std::string_view miss = "miss";
inline constexpr std::string_view refresh = "refresh";
} // namespace BridgeQualityCapabilityCacheStatus

struct BridgeQualityCapabilitySnapshotResult {
    PrinterCapabilitySnapshot snapshot;
    std::string fingerprint;
    // A hit: the fingerprint itself; a build: the still-valid entry's fingerprint before it, if any.
    std::optional<std::string> previousFingerprint;
    std::chrono::system_clock::time_point createdAt;
    std::chrono::system_clock::time_point expiresAt;   // createdAt plus 600 seconds
    std::string cacheStatus;                           // "hit", "miss" or "refresh"

    friend bool operator==(const BridgeQualityCapabilitySnapshotResult&, const BridgeQualityCapabilitySnapshotResult&) = default;
};

class BridgeQualityCapabilitySnapshotCache {
public:
    static constexpr std::chrono::seconds lifetime{600};

    // The queue's driver options with labels (BridgeTicketShaper::cupsOptionDefinitions); never throws.
    using OptionDefinitionsReader = std::function<PrintQualityOptionDefinitions(const std::string& queueName)>;

    // Requires: ticketValidationCache is not null.
    BridgeQualityCapabilitySnapshotCache(WallClock now, OptionDefinitionsReader optionDefinitions,
                                         std::shared_ptr<BridgeTicketValidationCache> ticketValidationCache);
    BridgeQualityCapabilitySnapshotCache(const BridgeQualityCapabilitySnapshotCache&) = delete;
    BridgeQualityCapabilitySnapshotCache& operator=(const BridgeQualityCapabilitySnapshotCache&) = delete;

    // The queue's snapshot: the valid entry unless a rebuild is forced, else a new snapshot built from
    // the queue's driver options (source "cups-ppd-options") and stored under this queue name only.
    // A forced rebuild that changes a still-valid entry's fingerprint drops the queue's cached ticket
    // validations. Never fails: unreadable options give a snapshot without options.
    BridgeQualityCapabilitySnapshotResult printerCapabilitySnapshot(const std::string& queueName, bool forceRefresh)
        ZEPHRIN_EXCLUDES(mutex_);

private:
    // The entry of the queue when it is at most 600 seconds old (or from the future) at now; a stale
    // one is removed.
    std::optional<CachedPrinterCapabilitySnapshot> cachedCapabilitySnapshot(const std::string& queueName,
                                                                            std::chrono::system_clock::time_point now)
        ZEPHRIN_EXCLUDES(mutex_);

    const WallClock now_;
    const OptionDefinitionsReader optionDefinitions_;
    const std::shared_ptr<BridgeTicketValidationCache> ticketValidationCache_;
    Mutex mutex_;
    std::map<std::string, CachedPrinterCapabilitySnapshot> entries_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
