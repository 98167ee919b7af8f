// The service's memory of its last successful CUPS ticket validations: each is reused for 300 seconds
// by a request whose queue, capability, document format and every requested and applied value equal
// it, and keeps what is needed to redo it after a capability change. At most 10 entries, the least
// recently stored or hit evicted first; nothing is written to disk. Safe to share across threads: one
// lock guards the entries, held only for map and list work and never across CUPS or file access.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeAppliedPrintTicket.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zephrin {

struct BridgeTicketValidationCacheKey {
    std::string queueName;
    // One "key=value" line per entry of the values, in ascending key order, joined by line feeds.
    std::string canonicalKey;

    BridgeTicketValidationCacheKey(std::string queueName, const std::map<std::string, std::string>& values);

    // The key of a validation: "queue", "capability.fingerprint", "document_format", then "requested."
    // and "applied." before every requested and applied value. The document format is part of it
    // because CUPS judges a ticket per format: a JPEG validation must never answer for a PDF.
    static BridgeTicketValidationCacheKey make(const std::string& queueName, const std::string& capabilityFingerprint,
                                               const std::string& documentFormat,
                                               const std::map<std::string, std::string>& requestedValues,
                                               const std::map<std::string, std::string>& appliedValues);

    friend bool operator==(const BridgeTicketValidationCacheKey&, const BridgeTicketValidationCacheKey&) = default;
};

struct BridgeTicketValidationCacheKeyHash {
    std::size_t operator()(const BridgeTicketValidationCacheKey& key) const noexcept;
};

// What is needed to redo a validation.
struct CachedBridgeTicketValidationInput {
    std::string queueName;
    std::string paperSize;
    std::string paperType;
    std::string printQuality;
    std::int64_t copies = 1;   // as the phone sent it
    bool usesBorderlessMedia = false;
    bool requiresPhysicalPageScaling = false;
    std::string contentPlacement;
    std::map<std::string, std::string> optionOverrides;
    std::string documentFormat;   // the format CUPS validated, so a rebuild asks for the same

    friend bool operator==(const CachedBridgeTicketValidationInput&, const CachedBridgeTicketValidationInput&) = default;
};

struct CachedBridgeTicketValidation {
    CachedBridgeTicketValidationInput refreshInput;
    std::string requestedTicketHash;
    std::string resolvedTicketHash;
    BridgeAppliedPrintTicket appliedTicket;
    std::map<std::string, std::string> appliedTicketStringValues;
    std::map<std::string, std::string> cupsValidation;
    std::chrono::system_clock::time_point createdAt;

    friend bool operator==(const CachedBridgeTicketValidation&, const CachedBridgeTicketValidation&) = default;
};

class BridgeTicketValidationCache {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Entry = std::pair<BridgeTicketValidationCacheKey, CachedBridgeTicketValidation>;

    // Requires: capacity > 0.
    explicit BridgeTicketValidationCache(std::chrono::seconds ttl = std::chrono::seconds(300), std::size_t capacity = 10);
    BridgeTicketValidationCache(const BridgeTicketValidationCache&) = delete;
    BridgeTicketValidationCache& operator=(const BridgeTicketValidationCache&) = delete;

    // The entry under key when it is at most ttl old at now (it then counts as recently used); an
    // older one is removed and none is answered.
    std::optional<CachedBridgeTicketValidation> cachedValue(const BridgeTicketValidationCacheKey& key, TimePoint now)
        ZEPHRIN_EXCLUDES(mutex_);

    // Stores the entry under key (replacing an equal key's) and evicts the least recently used ones
    // beyond the capacity.
    void store(CachedBridgeTicketValidation entry, const BridgeTicketValidationCacheKey& key) ZEPHRIN_EXCLUDES(mutex_);

    // The queue's unexpired entries, least recently used first, without counting as a use; the
    // queue's expired entries are removed, other queues' are left alone.
    std::vector<Entry> validEntries(const std::string& queueName, TimePoint now) ZEPHRIN_EXCLUDES(mutex_);

    // Drops every entry of the queue.
    void invalidate(const std::string& queueName) ZEPHRIN_EXCLUDES(mutex_);

    std::size_t count() const ZEPHRIN_EXCLUDES(mutex_);

private:
    bool isUnexpired(const CachedBridgeTicketValidation& entry, TimePoint now) const;
    void touch(const BridgeTicketValidationCacheKey& key) ZEPHRIN_REQUIRES(mutex_);
    void removeEntry(const BridgeTicketValidationCacheKey& key) ZEPHRIN_REQUIRES(mutex_);
    void enforceCapacity() ZEPHRIN_REQUIRES(mutex_);

    const std::chrono::seconds ttl_;
    const std::size_t capacity_;
    mutable Mutex mutex_;
    std::unordered_map<BridgeTicketValidationCacheKey, CachedBridgeTicketValidation, BridgeTicketValidationCacheKeyHash> entries_
        ZEPHRIN_GUARDED_BY(mutex_);
    // Every stored key once, least recently used first.
    std::deque<BridgeTicketValidationCacheKey> accessOrder_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
