/*
 * Caches one capability snapshot per queue, with its fingerprint and creation time, in entries_
 * under mutex_. An entry expires once it is more than lifetime old. A request that is not forced
 * returns a fresh entry as a hit. Otherwise the cache builds a new snapshot from the queue's
 * option definitions and stores it. A forced refresh whose fingerprint changed also invalidates
 * the queue's cached ticket validations.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQualityCapabilitySnapshotCache.hpp"

#include "ZephrinBridgeCore/PrintQualityControl/BridgeQualityCapabilityFingerprint.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrinterCapabilitySnapshotFactory.hpp"

namespace zephrin {

BridgeQualityCapabilitySnapshotCache::BridgeQualityCapabilitySnapshotCache(WallClock now, OptionDefinitionsReader optionDefinitions,
                                                                           std::shared_ptr<BridgeTicketValidationCache> ticketValidationCache)
    : now_(std::move(now)), optionDefinitions_(std::move(optionDefinitions)), ticketValidationCache_(std::move(ticketValidationCache)) {}

BridgeQualityCapabilitySnapshotResult BridgeQualityCapabilitySnapshotCache::printerCapabilitySnapshot(const std::string& queueName,
                                                                                                     bool forceRefresh) {
    const auto now = now_();
    // A hit reports the cached fingerprint as both current and previous and expires at createdAt
    // plus lifetime.
    if (!forceRefresh)
        if (auto entry = cachedCapabilitySnapshot(queueName, now))
            return {std::move(entry->snapshot), entry->fingerprint, entry->fingerprint, entry->createdAt, entry->createdAt + lifetime,
                    std::string(BridgeQualityCapabilityCacheStatus::hit)};

    // An expired entry is erased by this lookup and counts as no previous snapshot, so it never
    // triggers invalidation.
    const std::optional<CachedPrinterCapabilitySnapshot> previous = cachedCapabilitySnapshot(queueName, now);
    // The snapshot is built without the lock, so reading option definitions does not block
    // lookups.
    PrinterCapabilitySnapshot snapshot = PrinterCapabilitySnapshotFactory::makeSnapshot(
        queueName, optionDefinitions_(queueName), PrintQualityCapabilitySource::cupsPPDOptions);
    std::string fingerprint = BridgeQualityCapabilityFingerprint::make(snapshot);
    {
        MutexLock lock(mutex_);
        entries_.insert_or_assign(queueName, CachedPrinterCapabilitySnapshot{snapshot, fingerprint, now});
    }
    // Only a forced refresh that replaced a live entry with a different fingerprint invalidates; a
    // miss never does.
    if (forceRefresh && previous && previous->fingerprint != fingerprint) ticketValidationCache_->invalidate(queueName);

    std::optional<std::string> previousFingerprint;
    if (previous) previousFingerprint = previous->fingerprint;
    return {std::move(snapshot), std::move(fingerprint), std::move(previousFingerprint), now, now + lifetime,
            std::string(forceRefresh ? BridgeQualityCapabilityCacheStatus::refresh : BridgeQualityCapabilityCacheStatus::miss)};
}

std::optional<CachedPrinterCapabilitySnapshot> BridgeQualityCapabilitySnapshotCache::cachedCapabilitySnapshot(
    const std::string& queueName, std::chrono::system_clock::time_point now) {
    MutexLock lock(mutex_);
    const auto found = entries_.find(queueName);
    if (found == entries_.end()) return std::nullopt;
    // The bound is inclusive: an entry exactly lifetime old is still returned.
    if (now - found->second.createdAt <= lifetime) return found->second;
    // Expired entries are removed only when they are looked up.
    entries_.erase(found);
    return std::nullopt;
}

} // namespace zephrin
