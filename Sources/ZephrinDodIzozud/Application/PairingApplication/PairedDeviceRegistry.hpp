// The paired phones: read whole from the device store on first need, kept in memory keyed by device
// identifier, and written back whole after every change of the list. Recognises device tokens by
// comparing the digest of a presented token against every stored digest in constant time. A phone's
// last-seen time is kept in memory and written at most once a minute, never failing a request.
// Safe to share across threads: every operation holds the registry's one lock from its read of the
// store to its last write. The digests of the accepted tokens are also published as an immutable
// list, swapped whole after every change, so the quick token screen never waits for that lock.
#pragma once

#include <atomic>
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

    // How long a last-seen time may wait in memory before it is written.
    static constexpr std::chrono::seconds lastSeenWriteInterval{60};

    // The phone whose token is presentedToken (trimmed), with its last-seen time set to seenAt. The
    // list is written when no last-seen write was tried for lastSeenWriteInterval (or the clock went
    // back); a failed write is left to the store to report and the next due write to repair. Throws
    // invalidPairingToken for an absent, malformed or unknown token and pairingStoreUnavailable when
    // the store cannot be read.
    PairedDeviceSnapshot validateToken(const std::optional<std::string>& presentedToken, TimePoint seenAt) ZEPHRIN_EXCLUDES(mutex_);

    // Whether presentedToken belongs to an unrevoked record, judged from the published digests
    // without taking the registry's lock, reading or writing anything: false for an absent, malformed
    // or unknown token. Throws pairingStoreUnavailable while the store has not been read (the full
    // check could not decide either), so a caller that must not wait never has to guess.
    bool mayAcceptToken(const std::optional<std::string>& presentedToken) const;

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
    // Replaces the published digests by those of the unrevoked records of devices.
    void publishTokenDigests(const DeviceMap& devices) ZEPHRIN_REQUIRES(mutex_);
    // Writes devices when a last-seen write is due at seenAt; a failure is not raised.
    void saveLastSeenIfDueLocked(const DeviceMap& devices, TimePoint seenAt) ZEPHRIN_REQUIRES(mutex_);
    // The identifier of a phone that sent none: "local-" and its address, or "local-" and a new UUID.
    std::string generatedEphemeralDeviceID(const PairingClientDescriptor& client) const;
    // Unrevoked records as snapshots, most recently seen first.
    static std::vector<PairedDeviceSnapshot> snapshots(const DeviceMap& devices);

    const std::shared_ptr<PairedDeviceRecordStore> store_;
    const RandomSource random_;
    mutable Mutex mutex_;
    std::optional<DeviceMap> devicesByID_ ZEPHRIN_GUARDED_BY(mutex_);
    // When a last-seen write was last tried; none before the first.
    std::optional<TimePoint> lastSeenWriteTriedAt_ ZEPHRIN_GUARDED_BY(mutex_);
    // The token digests of the unrevoked records; null until the store has been read. Written only
    // under mutex_, read without it.
    std::atomic<std::shared_ptr<const std::vector<std::string>>> acceptedTokenDigests_;
};

} // namespace zephrin
