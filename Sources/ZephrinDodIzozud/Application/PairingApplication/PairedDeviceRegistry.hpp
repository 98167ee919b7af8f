// The paired phones: read whole from the device store on first need, kept in memory keyed by device
// identifier, and written back whole after every change. Recognises device tokens by comparing the
// digest of a presented token against every stored digest in constant time.
// Safe to share across threads: every operation holds the registry's one lock from its read of the
// store to its last write.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/SecureRandom.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRecordStore.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceSnapshot.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingClientDescriptor.hpp"

namespace zephrin {

class PairedDeviceRegistry {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Nothing is read until the first operation that needs the records. random makes the identifiers
    // of phones that send none and no usable address.
    explicit PairedDeviceRegistry(std::shared_ptr<PairedDeviceRecordStore> store, RandomSource random = systemRandomSource());
    PairedDeviceRegistry(const PairedDeviceRegistry&) = delete;
    PairedDeviceRegistry& operator=(const PairedDeviceRegistry&) = delete;

    // Records client as paired with token at pairedAt, replacing any record under its identifier (the
    // first pairedAt is kept) and gives its snapshot. The new list is written before memory changes.
    // Throws pairingStoreUnavailable for a malformed token, an unreadable or unwritable store, or a
    // failing random source; nothing changes then.
    PairedDeviceSnapshot recordPairing(const PairingClientDescriptor& client, std::string_view token, TimePoint pairedAt)
        ZEPHRIN_EXCLUDES(mutex_);

    // The phone whose token is presentedToken (trimmed), with its last-seen time set to seenAt and
    // written to the store. Throws invalidPairingToken for an absent, malformed or unknown token and
    // pairingStoreUnavailable when the store cannot be read or written (the new time stays in memory).
    PairedDeviceSnapshot validateToken(const std::optional<std::string>& presentedToken, TimePoint seenAt) ZEPHRIN_EXCLUDES(mutex_);

    // Whether presentedToken may be accepted, judged from memory without waiting: false for an absent
    // or malformed token, and for one of no unrevoked record once the store has been read; true while
    // the store has not been read or another operation holds the registry. Reads and writes nothing.
    bool mayAcceptToken(const std::optional<std::string>& presentedToken) const ZEPHRIN_EXCLUDES(mutex_);

    // Removes the record under id (revoked or not); false when there is none. The remaining list is
    // written before memory changes. Throws pairingStoreUnavailable when the store fails; nothing
    // changes then. Requires: id is already normalised.
    bool removeDevice(std::string_view id) ZEPHRIN_EXCLUDES(mutex_);

    // Removes every record (revoked ones too) and gives how many there were. The empty list is
    // written before memory changes. Throws pairingStoreUnavailable when the store fails.
    std::size_t removeAll() ZEPHRIN_EXCLUDES(mutex_);

    // The listed phones held in memory, most recently seen first; empty before the store was read.
    std::vector<PairedDeviceSnapshot> cachedSnapshots() const ZEPHRIN_EXCLUDES(mutex_);
    // Whether the store has been read.
    bool isLoaded() const ZEPHRIN_EXCLUDES(mutex_);
    // The listed phones, reading the store first when it has not been read. Throws pairingStoreUnavailable.
    std::vector<PairedDeviceSnapshot> loadedSnapshots() ZEPHRIN_EXCLUDES(mutex_);

private:
    using DeviceMap = std::map<std::string, PairedDeviceRecord>;

    // The records, read from the store on first need.
    DeviceMap& loadedDevicesLocked() ZEPHRIN_REQUIRES(mutex_);
    // Writes every record of devices. Throws pairingStoreUnavailable.
    void saveLocked(const DeviceMap& devices) ZEPHRIN_REQUIRES(mutex_);
    // Whether an unrevoked record of the loaded ones has the digest.
    bool holdsTokenDigestLocked(const std::optional<std::string>& digest) const ZEPHRIN_REQUIRES(mutex_);
    // The identifier of a phone that sent none: "local-" and its address, or "local-" and a new UUID.
    std::string generatedEphemeralDeviceID(const PairingClientDescriptor& client) const;
    // Unrevoked records as snapshots, most recently seen first.
    static std::vector<PairedDeviceSnapshot> snapshots(const DeviceMap& devices);

    const std::shared_ptr<PairedDeviceRecordStore> store_;
    const RandomSource random_;
    mutable Mutex mutex_;
    std::optional<DeviceMap> devicesByID_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
