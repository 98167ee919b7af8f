// The one entry into pairing: keeps the current pairing code as a session in memory (expiry, wrong
// codes, lockout), issues device tokens to phones that present it, recognises tokens on protected
// requests, and lets the companion apps read the state, renew the code, allow or forbid new phones
// and remove phones. Safe to share across threads: the session and the availability flag sit under
// one lock, taken before the registry's lock whenever both are held.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/SerialQueue.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRegistry.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationPolicy.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingAuditEvent.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingCodeGenerating.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingManagementSnapshot.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingTokenIssueCommand.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingTokenIssuing.hpp"

namespace zephrin {

class PairingApplicationService {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Makes the first session from the code generator, or from initialCode when one is given.
    // Throws the generator's error when the first code cannot be made.
    // Requires: initialCode, when given, is policy.codeLength ASCII digits.
    PairingApplicationService(std::shared_ptr<const PairingTokenIssuing> tokenIssuer,
                              std::shared_ptr<const PairingCodeGenerating> codeGenerator, PairingApplicationPolicy policy,
                              std::shared_ptr<PairedDeviceRegistry> deviceRegistry, PairingAuditSink auditSink,
                              WallClock now = systemWallClock(), std::optional<std::string> initialCode = std::nullopt);
    PairingApplicationService(const PairingApplicationService&) = delete;
    PairingApplicationService& operator=(const PairingApplicationService&) = delete;

    // The current code, renewed first when it has expired. Throws the generator's error.
    std::string currentCodeForDisplay() ZEPHRIN_EXCLUDES(mutex_);

    // A device token for a phone that presents the current code; the phone is recorded and the code
    // replaced. Throws a PairingApplicationError saying why the code was refused, or the failure of the
    // token issuer, the registry or the code generator.
    PairingTokenIssueResult issueToken(const PairingTokenIssueCommand& command) ZEPHRIN_EXCLUDES(mutex_);

    // The phone whose device token was presented. Throws invalidPairingToken or pairingStoreUnavailable.
    PairedDeviceSnapshot validateToken(const std::optional<std::string>& presentedToken);

    // Whether presentedToken may be accepted, judged from memory without waiting or emitting anything
    // (see PairedDeviceRegistry::mayAcceptToken); for refusing requests before their body is read.
    // Throws pairingStoreUnavailable while the paired phones have not been read.
    bool mayAcceptToken(const std::optional<std::string>& presentedToken) const { return deviceRegistry_->mayAcceptToken(presentedToken); }

    // Reads the paired phones now, if they have not been read, so that tokens can be screened from
    // the first request on. Throws pairingStoreUnavailable when the store cannot be read.
    void loadPairedDevices() { deviceRegistry_->loadedSnapshots(); }

    // How soon a failed read of the paired phones is tried again: after the first wait, then after
    // twice the wait before, never after more than the longest.
    static constexpr std::chrono::seconds pairedDevicesRetryFirstDelay{1};
    static constexpr std::chrono::seconds pairedDevicesRetryLongestDelay{15};

    // As loadPairedDevices(), for the start: when the store cannot be read (the store has said why),
    // the read is tried again on retryQueue, with growing waits, until one succeeds or something
    // else has read the phones, so a passing read error never keeps the token screen shut. Gives
    // whether the phones are read now. Requires: retryQueue is not null.
    bool loadPairedDevices(const std::shared_ptr<SerialExecutor>& retryQueue);

    // The pairing state with the phones the registry holds in memory (the store is not read), renewing
    // an expired code first. Throws the generator's error.
    PairingManagementSnapshot managementSnapshot() ZEPHRIN_EXCLUDES(mutex_);
    // As managementSnapshot(); with loadPairedDevices the registry reads its store first if needed
    // (throws pairingStoreUnavailable when it cannot).
    PairingManagementSnapshot managementSnapshot(bool loadPairedDevices) ZEPHRIN_EXCLUDES(mutex_);

    // Replaces the code, expired or not, and gives the state. Throws the generator's error.
    PairingManagementSnapshot refreshPairingCode() ZEPHRIN_EXCLUDES(mutex_);

    // Allows or forbids new phones and gives the state; allowing again renews an expired code.
    // Throws the generator's error (the flag is then already set).
    PairingManagementSnapshot setNewPairingAllowed(bool allowed) ZEPHRIN_EXCLUDES(mutex_);

    // Removes the phone under id (normalised first) and gives the state. Throws missingPairedDeviceID,
    // pairedDeviceNotFound or pairingStoreUnavailable.
    PairingManagementSnapshot removePairedDevice(const std::optional<std::string>& id) ZEPHRIN_EXCLUDES(mutex_);

    // Removes every phone and gives the state. Throws pairingStoreUnavailable.
    PairingManagementSnapshot removeAllPairedDevices() ZEPHRIN_EXCLUDES(mutex_);

private:
    struct Session {
        std::string code;
        TimePoint createdAt;
        TimePoint expiresAt;
        int failedAttempts = 0;
        std::optional<TimePoint> lockedUntil;
    };

    // A fresh session made at, with a new code and no wrong attempts. Throws the generator's error.
    Session makeSession(TimePoint at) const;
    // Replaces the session by a new one and emits the rotation. Throws the generator's error, leaving
    // the session as it was.
    void rotateSession(TimePoint at, std::string_view reasonCode) ZEPHRIN_REQUIRES(mutex_);
    // Replaces the session by a new locked one until lockedUntil.
    void rotateSessionForLockout(TimePoint at, TimePoint lockedUntil) ZEPHRIN_REQUIRES(mutex_);
    // Rotates with reasonCode when the session has expired at now.
    void rotateIfExpired(TimePoint now, std::string_view reasonCode) ZEPHRIN_REQUIRES(mutex_);
    // The state with the given phones.
    PairingManagementSnapshot snapshotLocked(std::vector<PairedDeviceSnapshot> devices, bool loaded) const ZEPHRIN_REQUIRES(mutex_);
    // Hands one event to the audit sink.
    void emit(PairingAuditEventName name, PairingAuditOutcome outcome, const PairingClientDescriptor* client,
              std::optional<std::string> reasonCode, TimePoint at) const;

    const PairingApplicationPolicy policy_;
    const std::shared_ptr<const PairingTokenIssuing> tokenIssuer_;
    const std::shared_ptr<const PairingCodeGenerating> codeGenerator_;
    const std::shared_ptr<PairedDeviceRegistry> deviceRegistry_;
    const PairingAuditSink auditSink_;
    const WallClock now_;
    mutable Mutex mutex_;
    Session session_ ZEPHRIN_GUARDED_BY(mutex_);
    bool isNewPairingAllowed_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
