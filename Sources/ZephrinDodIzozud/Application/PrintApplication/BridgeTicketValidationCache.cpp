/*
 * Keeps recent ticket validations in a mutex-guarded map keyed by queue plus a canonical text of
 * every value that shaped the validation, with a separate access-order list used for
 * least-recently-used eviction. Each public method takes the lock and works through the private
 * helpers touch, removeEntry and enforceCapacity, which expect it to be held already. Entries past
 * their time-to-live are dropped only when a lookup or a listing meets them, not on a timer.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketValidationCache.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

#include <algorithm>
#include <functional>

namespace zephrin {

namespace {

// "key=value" lines in ascending key order, joined by line feeds.
std::string canonicalText(const std::map<std::string, std::string>& values) {
    // Keys are unique and sorted in a std::map, so the values alone fix the text: {b:2,a:1} gives
    // "a=1\nb=2", and an empty map gives the empty text.
    std::string text;
    for (const auto& [key, value] : values) {
        if (!text.empty()) text += "\n";
        text += key + "=" + value;
    }
    return text;
}

} // namespace

BridgeTicketValidationCacheKey::BridgeTicketValidationCacheKey(std::string queueName, const std::map<std::string, std::string>& values)
    : queueName(std::move(queueName)), canonicalKey(canonicalText(values)) {}

BridgeTicketValidationCacheKey BridgeTicketValidationCacheKey::make(const std::string& queueName,
                                                                    const std::string& capabilityFingerprint,
                                                                    const std::string& documentFormat,
                                                                    const std::map<std::string, std::string>& requestedValues,
                                                                    const std::map<std::string, std::string>& appliedValues) {
    // The capability fingerprint is part of the key, so after a queue's capability changes its old
    // keys are never matched again; the prefixes keep a key present in both maps as two separate
    // entries.
    std::map<std::string, std::string> values{{std::string(BridgeAPIConstants::TicketValueKey::queue), queueName},
                                              {"capability.fingerprint", capabilityFingerprint},
                                              {std::string(BridgeAPIConstants::CUPSPayload::documentFormat), documentFormat}};
    for (const auto& [key, value] : requestedValues) values.emplace("requested." + key, value);
    for (const auto& [key, value] : appliedValues) values.emplace("applied." + key, value);
    return BridgeTicketValidationCacheKey(queueName, values);
}

std::size_t BridgeTicketValidationCacheKeyHash::operator()(const BridgeTicketValidationCacheKey& key) const noexcept {
    const std::hash<std::string> text;
    // Equality compares both parts, and equal keys hash equal because both parts feed the hash;
    // the multiplication wraps in size_t, which is defined for unsigned types.
    return text(key.queueName) ^ (text(key.canonicalKey) * 31);
}

BridgeTicketValidationCache::BridgeTicketValidationCache(std::chrono::seconds ttl, std::size_t capacity)
    : ttl_(ttl), capacity_(capacity) {}

bool BridgeTicketValidationCache::isUnexpired(const CachedBridgeTicketValidation& entry, TimePoint now) const {
    // An entry exactly ttl old still counts as unexpired; a createdAt later than now gives a
    // negative age and also counts.
    return now - entry.createdAt <= ttl_;
}

std::optional<CachedBridgeTicketValidation> BridgeTicketValidationCache::cachedValue(const BridgeTicketValidationCacheKey& key,
                                                                                     TimePoint now) {
    MutexLock lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    // An expired entry is removed at the moment a lookup finds it, so the next lookup misses
    // without the expiry check.
    if (!isUnexpired(found->second, now)) {
        removeEntry(key);
        return std::nullopt;
    }
    // The entry is copied out while the lock is held and then marked most recently used.
    CachedBridgeTicketValidation entry = found->second;
    touch(key);
    return entry;
}

void BridgeTicketValidationCache::store(CachedBridgeTicketValidation entry, const BridgeTicketValidationCacheKey& key) {
    MutexLock lock(mutex_);
    // Storing an existing key replaces its value and moves it to the back of the order; eviction
    // then trims from the front.
    entries_.insert_or_assign(key, std::move(entry));
    touch(key);
    enforceCapacity();
}

std::vector<BridgeTicketValidationCache::Entry> BridgeTicketValidationCache::validEntries(const std::string& queueName, TimePoint now) {
    MutexLock lock(mutex_);
    std::vector<Entry> valid;
    std::vector<BridgeTicketValidationCacheKey> stale;
    // The walk follows the access order, so the result runs from least to most recently used;
    // expired keys, and any key in the order without an entry, are removed only after the loop so
    // the list is not changed while it is iterated.
    for (const BridgeTicketValidationCacheKey& key : accessOrder_) {
        if (key.queueName != queueName) continue;
        const auto found = entries_.find(key);
        if (found != entries_.end() && isUnexpired(found->second, now)) {
            valid.emplace_back(key, found->second);
        } else {
            stale.push_back(key);
        }
    }
    for (const BridgeTicketValidationCacheKey& key : stale) removeEntry(key);
    return valid;
}

void BridgeTicketValidationCache::invalidate(const std::string& queueName) {
    MutexLock lock(mutex_);
    // Removes the queue's entries and its order keys in two passes under one lock.
    std::erase_if(entries_, [&queueName](const auto& entry) { return entry.first.queueName == queueName; });
    std::erase_if(accessOrder_, [&queueName](const BridgeTicketValidationCacheKey& key) { return key.queueName == queueName; });
}

std::size_t BridgeTicketValidationCache::count() const {
    MutexLock lock(mutex_);
    return entries_.size();
}

void BridgeTicketValidationCache::touch(const BridgeTicketValidationCacheKey& key) {
    // Linear in the number of keys: the key is erased wherever it occurs and appended once, so
    // each key appears in the order at most once.
    std::erase(accessOrder_, key);
    accessOrder_.push_back(key);
}

void BridgeTicketValidationCache::removeEntry(const BridgeTicketValidationCacheKey& key) {
    entries_.erase(key);
    std::erase(accessOrder_, key);
}

void BridgeTicketValidationCache::enforceCapacity() {
    // A capacity of zero empties the cache after every store, including the entry just stored; the
    // empty-list check stops the loop if the map and the list ever disagree.
    while (entries_.size() > capacity_ && !accessOrder_.empty()) {
        const BridgeTicketValidationCacheKey oldest = accessOrder_.front();
        removeEntry(oldest);
    }
}

} // namespace zephrin
