/*
 * Keeps the paired-device map behind one mutex and loads it from the store on first use. A change
 * replaces the map only after the store has accepted a full copy, so a failed write leaves memory
 * as it was. Each change also republishes the unrevoked digests through an atomic pointer that
 * mayAcceptToken reads without the lock. validateToken is the one path that edits the loaded map
 * in place, for last-seen times, and it writes them through a throttled save whose failures are
 * swallowed.
 */
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRegistry.hpp"

#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/BridgePairingTokenSecurity.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingDeviceIdentifierPolicy.hpp"

#include <algorithm>
#include <exception>

namespace zephrin {

namespace {

constexpr std::string_view defaultDeviceName = "Zephrin iPhone";
constexpr std::size_t maximumAddressLengthInIdentifier = 80;

// Raises the pairing error code.
[[noreturn]] void throwError(PairingApplicationError::Code code) { throw PairingApplicationError(code); }

// The records of a map, in its order.
std::vector<PairedDeviceRecord> recordsOf(const std::map<std::string, PairedDeviceRecord>& devices) {
    std::vector<PairedDeviceRecord> records;
    records.reserve(devices.size());
    for (const auto& [id, record] : devices) records.push_back(record);
    return records;
}

} // namespace

PairedDeviceRegistry::PairedDeviceRegistry(std::shared_ptr<PairedDeviceRecordStore> store, RandomSource random)
    : store_(std::move(store)), random_(std::move(random)) {}

// The map stays unset when the store throws, so the next call tries the read again. The first
// successful read also publishes the digests, after which mayAcceptToken stops throwing.
PairedDeviceRegistry::DeviceMap& PairedDeviceRegistry::loadedDevicesLocked() {
    if (devicesByID_) return *devicesByID_;
    std::vector<PairedDeviceRecord> records;
    try {
        records = store_->loadRecords();
    } catch (const std::exception&) {
        throwError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
    // A list holding one identifier twice (never written by this registry) keeps its last record.
    DeviceMap devices;
    for (PairedDeviceRecord& record : records) {
        std::string id = record.deviceID;
        devices.insert_or_assign(std::move(id), std::move(record));
    }
    devicesByID_ = std::move(devices);
    publishTokenDigests(*devicesByID_);
    return *devicesByID_;
}

void PairedDeviceRegistry::publishTokenDigests(const DeviceMap& devices) {
    auto digests = std::make_shared<std::vector<std::string>>();
    for (const auto& [id, record] : devices)
        if (!record.revokedAt) digests->push_back(record.tokenDigest);
    acceptedTokenDigests_.store(std::move(digests));
}

void PairedDeviceRegistry::saveLastSeenIfDueLocked(const DeviceMap& devices, TimePoint seenAt) {
    // A write is due when none was tried, when the clock went back, or after the interval. With a
    // try at t, a sighting at t+59s writes nothing and one at t+60s writes.
    const bool due = !lastSeenWriteTriedAt_ || seenAt < *lastSeenWriteTriedAt_ || seenAt - *lastSeenWriteTriedAt_ >= lastSeenWriteInterval;
    if (!due) return;
    // The try time is stamped before writing, so a failing store is retried only after another
    // interval rather than on every token.
    lastSeenWriteTriedAt_ = seenAt;
    // The phone is known whatever the disk says: a time that cannot be written now goes with the next write.
    try {
        store_->saveRecords(recordsOf(devices));
    } catch (const std::exception&) {
    }
}

void PairedDeviceRegistry::saveLocked(const DeviceMap& devices) {
    try {
        store_->saveRecords(recordsOf(devices));
    } catch (const std::exception&) {
        throwError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
}

std::string PairedDeviceRegistry::generatedEphemeralDeviceID(const PairingClientDescriptor& client) const {
    // When the policy yields a normalised address (bounded by maximumAddressLengthInIdentifier),
    // the identifier depends on the address alone. Otherwise a random UUID is drawn, and a failing
    // random source is reported as pairingStoreUnavailable.
    if (const auto address = PairingDeviceIdentifierPolicy::normalized(client.clientAddress, maximumAddressLengthInIdentifier))
        return "local-" + *address;
    try {
        return "local-" + UUID::random(random_).lowercaseString();
    } catch (const std::exception&) {
        throwError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
}

std::vector<PairedDeviceSnapshot> PairedDeviceRegistry::snapshots(const DeviceMap& devices) {
    std::vector<PairedDeviceSnapshot> listed;
    for (const auto& [id, record] : devices)
        if (!record.revokedAt) listed.push_back(record.snapshot());
    // Most recently seen comes first. The sort is stable, so equal times keep the map's ascending
    // identifier order.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const PairedDeviceSnapshot& a, const PairedDeviceSnapshot& b) { return a.lastSeenAt > b.lastSeenAt; });
    return listed;
}

PairedDeviceSnapshot PairedDeviceRegistry::recordPairing(const PairingClientDescriptor& client, std::string_view token,
                                                         TimePoint pairedAt) {
    // Checked before the lock, so a malformed token fails without reading the store.
    if (!BridgePairingTokenSecurity::isWellFormedToken(token)) throwError(PairingApplicationError::Code::pairingStoreUnavailable);
    MutexLock lock(mutex_);
    const DeviceMap& devices = loadedDevicesLocked();

    PairedDeviceRecord record;
    record.deviceID = client.deviceID ? *client.deviceID : generatedEphemeralDeviceID(client);
    record.deviceName = client.deviceName ? *client.deviceName : std::string(defaultDeviceName);
    record.clientAddress = client.clientAddress;
    record.tokenDigest = BridgePairingTokenSecurity::tokenDigest(token);
    const auto existing = devices.find(record.deviceID);
    // A repeat pairing under a known identifier keeps its first pairedAt. The new record has no
    // revokedAt, so re-pairing a revoked identifier makes it accepted again.
    record.pairedAt = existing != devices.end() ? existing->second.pairedAt : pairedAt;
    record.lastSeenAt = pairedAt;

    // Works on a copy: the store must accept the new list before devicesByID_ and the published
    // digests change, so a throw from saveLocked leaves both as they were.
    DeviceMap updated = devices;
    updated.insert_or_assign(record.deviceID, record);
    saveLocked(updated);
    devicesByID_ = std::move(updated);
    publishTokenDigests(*devicesByID_);
    return record.snapshot();
}

PairedDeviceSnapshot PairedDeviceRegistry::validateToken(const std::optional<std::string>& presentedToken, TimePoint seenAt) {
    const auto token = BridgePairingTokenSecurity::normalizedToken(presentedToken);
    if (!token || !BridgePairingTokenSecurity::isWellFormedToken(*token))
        throwError(PairingApplicationError::Code::invalidPairingToken);
    // Hashing before the lock keeps the lock held only for the comparisons.
    const std::optional<std::string> presentedDigest = BridgePairingTokenSecurity::tokenDigest(*token);

    MutexLock lock(mutex_);
    DeviceMap& devices = loadedDevicesLocked();
    // Every record is compared, so the time taken does not tell which one matched.
    PairedDeviceRecord* match = nullptr;
    for (auto& [id, record] : devices) {
        if (record.revokedAt) continue;
        // A later match overwrites an earlier one, so if two unrevoked records hold the same
        // digest, the last in identifier order wins.
        if (BridgePairingTokenSecurity::constantTimeEquals(presentedDigest, record.tokenDigest)) match = &record;
    }
    if (match == nullptr) throwError(PairingApplicationError::Code::invalidPairingToken);
    // Changed in the loaded map in place. The digests are not republished because a last-seen time
    // does not change them.
    match->lastSeenAt = seenAt;
    saveLastSeenIfDueLocked(devices, seenAt);
    return match->snapshot();
}

bool PairedDeviceRegistry::removeDevice(std::string_view id) {
    MutexLock lock(mutex_);
    const DeviceMap& devices = loadedDevicesLocked();
    const auto found = devices.find(std::string(id));
    if (found == devices.end()) return false;
    DeviceMap remaining = devices;
    // Erased by key because found is an iterator into devices, not into the copy.
    remaining.erase(found->first);
    saveLocked(remaining);
    devicesByID_ = std::move(remaining);
    publishTokenDigests(*devicesByID_);
    return true;
}

std::size_t PairedDeviceRegistry::removeAll() {
    MutexLock lock(mutex_);
    const std::size_t count = loadedDevicesLocked().size();
    // An empty registry returns without writing. The count includes revoked records.
    if (count == 0) return 0;
    saveLocked(DeviceMap{});
    devicesByID_ = DeviceMap{};
    publishTokenDigests(*devicesByID_);
    return count;
}

std::vector<PairedDeviceSnapshot> PairedDeviceRegistry::cachedSnapshots() const {
    MutexLock lock(mutex_);
    // Never reads the store: before the first load the result is empty rather than a throw.
    return devicesByID_ ? snapshots(*devicesByID_) : std::vector<PairedDeviceSnapshot>{};
}

bool PairedDeviceRegistry::mayAcceptToken(const std::optional<std::string>& presentedToken) const {
    const auto token = BridgePairingTokenSecurity::normalizedToken(presentedToken);
    if (!token || !BridgePairingTokenSecurity::isWellFormedToken(*token)) return false;
    const std::shared_ptr<const std::vector<std::string>> digests = acceptedTokenDigests_.load();
    // Null only before the first successful load, so an unread store is never taken for an unknown
    // token.
    if (!digests) throwError(PairingApplicationError::Code::pairingStoreUnavailable);
    const std::optional<std::string> presentedDigest = BridgePairingTokenSecurity::tokenDigest(*token);
    // Every digest is compared, so the time taken does not tell which one matched.
    bool matches = false;
    for (const std::string& digest : *digests)
        if (BridgePairingTokenSecurity::constantTimeEquals(presentedDigest, digest)) matches = true;
    return matches;
}

bool PairedDeviceRegistry::isLoaded() const {
    MutexLock lock(mutex_);
    return devicesByID_.has_value();
}

std::vector<PairedDeviceSnapshot> PairedDeviceRegistry::loadedSnapshots() {
    MutexLock lock(mutex_);
    return snapshots(loadedDevicesLocked());
}

} // namespace zephrin
