/*
 * Carries out the pairing service. Each operation that reads or changes the session takes mutex_,
 * checks the clock, renews an expired code where asked, and reports its decision to the audit sink
 * through emit. Token issuing checks a submitted code in a fixed order: shape, availability,
 * lockout, expiry, then value. Only a match reaches the token issuer and the registry. A failed
 * start-up read of the paired phones is retried on a serial queue with growing waits. Snapshots
 * are built under the lock from the session and the phone list the caller asks the registry for.
 */
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationService.hpp"

#include "ZephrinDodIzozud/Application/PairingApplication/BridgePairingTokenSecurity.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingCodeService.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingDeviceIdentifierPolicy.hpp"

#include <algorithm>
#include <exception>

namespace zephrin {

namespace {

using Code = PairingApplicationError::Code;
using Name = PairingAuditEventName;
using Outcome = PairingAuditOutcome;

// PairingDeviceIdentifierPolicy::normalized cuts identifiers named for removal to this many
// characters before the registry is searched.
constexpr std::size_t maximumRemovedDeviceIDLength = 128;

// A policy duration in the clock's unit.
std::chrono::system_clock::duration durationOfSeconds(double seconds) {
    // Goes through a double-based duration so fractional policy seconds survive; duration_cast
    // then truncates toward zero at the clock's tick.
    return std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

// Whether code has exactly length characters, each an ASCII digit.
bool hasCodeShape(std::string_view code, int length) {
    // The size is compared first. With length 6, "12345" and "12a456" fail and "012345" passes.
    return code.size() == static_cast<std::size_t>(length) &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads the registry's phones unless they have been read; false when the store cannot be read.
bool readPairedDevices(PairedDeviceRegistry& registry) {
    if (registry.isLoaded()) return true;
    try {
        // The read happens as a side effect and its result is discarded. Any std::exception from
        // the store becomes false, so the caller can retry instead of failing.
        registry.loadedSnapshots();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Tries the read again on queue after wait, and again after twice the wait (at most the longest),
// until it succeeds or the registry or the queue is gone. The task holds neither, so it keeps
// neither alive.
void retryPairedDevicesRead(std::weak_ptr<PairedDeviceRegistry> registry, const std::shared_ptr<SerialExecutor>& queue,
                            std::chrono::seconds wait) {
    queue->postAfter(wait, [registry, weakQueue = std::weak_ptr<SerialExecutor>(queue), wait] {
        const auto reader = registry.lock();
        // Also stops when something else loaded the registry meanwhile, since readPairedDevices
        // then returns true without reading.
        if (!reader || readPairedDevices(*reader)) return;
        // With the class constants the waits run 1, 2, 4, 8, 15, 15 … seconds, because min(8 * 2,
        // 15) is 15 and every later wait stays there.
        if (const auto queue = weakQueue.lock())
            retryPairedDevicesRead(registry, queue, std::min(wait * 2, PairingApplicationService::pairedDevicesRetryLongestDelay));
    });
}

} // namespace

PairingApplicationService::PairingApplicationService(std::shared_ptr<const PairingTokenIssuing> tokenIssuer,
                                                     std::shared_ptr<const PairingCodeGenerating> codeGenerator,
                                                     PairingApplicationPolicy policy,
                                                     std::shared_ptr<PairedDeviceRegistry> deviceRegistry,
                                                     PairingAuditSink auditSink, WallClock now,
                                                     std::optional<std::string> initialCode)
    : policy_(policy),
      tokenIssuer_(std::move(tokenIssuer)),
      codeGenerator_(std::move(codeGenerator)),
      deviceRegistry_(std::move(deviceRegistry)),
      auditSink_(std::move(auditSink)),
      now_(std::move(now)),
      isNewPairingAllowed_(policy.allowsNewPairing) {
    const TimePoint createdAt = now_();
    if (initialCode) {
        // A given initialCode is taken as it is and gets a full lifetime from construction.
        // Neither branch emits a rotation event for the first session.
        session_ = Session{*initialCode, createdAt, createdAt + durationOfSeconds(policy_.codeLifetimeSeconds), 0, std::nullopt};
    } else {
        session_ = makeSession(createdAt);
    }
}

PairingApplicationService::Session PairingApplicationService::makeSession(TimePoint at) const {
    return Session{codeGenerator_->generateCode(policy_.codeLength), at, at + durationOfSeconds(policy_.codeLifetimeSeconds),
                   0, std::nullopt};
}

void PairingApplicationService::rotateSession(TimePoint at, std::string_view reasonCode) {
    session_ = makeSession(at);
    emit(Name::pairingSessionRotated, Outcome::accepted, nullptr, std::string(reasonCode), at);
}

void PairingApplicationService::rotateSessionForLockout(TimePoint at, TimePoint lockedUntil) {
    Session locked = makeSession(at);
    // The new code is unusable until lockedUntil. issueToken clears both fields only once that
    // time has passed. With the production policy, a fifth wrong code at time T locks until T + 60
    // s.
    locked.failedAttempts = policy_.maxFailedAttempts;
    locked.lockedUntil = lockedUntil;
    session_ = std::move(locked);
    emit(Name::pairingSessionRotated, Outcome::accepted, nullptr, "max-attempts-lockout", at);
}

void PairingApplicationService::rotateIfExpired(TimePoint now, std::string_view reasonCode) {
    // Expiry is inclusive: at exactly expiresAt the code counts as expired, as in issueToken's own
    // check.
    if (now >= session_.expiresAt) rotateSession(now, reasonCode);
}

void PairingApplicationService::emit(Name name, Outcome outcome, const PairingClientDescriptor* client,
                                     std::optional<std::string> reasonCode, TimePoint at) const {
    // Client fields are copied only when a descriptor is passed; management events pass null and
    // carry no device or address.
    auditSink_.record(PairingAuditEvent{
        .name = name,
        .outcome = outcome,
        .deviceID = client ? client->deviceID : std::nullopt,
        .clientAddress = client ? client->clientAddress : std::nullopt,
        .reasonCode = std::move(reasonCode),
        .occurredAt = at,
    });
}

PairingManagementSnapshot PairingApplicationService::snapshotLocked(std::vector<PairedDeviceSnapshot> devices, bool loaded) const {
    return PairingManagementSnapshot{
        .displayCode = session_.code,
        .codeExpiresAt = session_.expiresAt,
        .failedAttempts = session_.failedAttempts,
        .lockedUntil = session_.lockedUntil,
        .isPairingAllowed = isNewPairingAllowed_,
        .pairedDevices = std::move(devices),
        .pairedDevicesLoaded = loaded,
    };
}

std::string PairingApplicationService::currentCodeForDisplay() {
    MutexLock lock(mutex_);
    rotateIfExpired(now_(), "expired-display-refresh");
    return session_.code;
}

PairingTokenIssueResult PairingApplicationService::issueToken(const PairingTokenIssueCommand& command) {
    const PairingClientDescriptor& client = command.client;
    // Normalisation and the shape check run before the lock, so malformed submissions never wait
    // for mutex_ or touch the session.
    const auto code = PairingCodeService::normalizedCode(command.submittedCode);
    if (!code) throw PairingApplicationError(Code::missingPairingCode);
    // A code of the wrong shape is a typing slip, not a guess: it does not count as a wrong attempt.
    if (!hasCodeShape(*code, policy_.codeLength)) {
        emit(Name::pairingCodeRejected, Outcome::rejected, &client, "invalid-shape", now_());
        throw PairingApplicationError(Code::invalidPairingCode);
    }

    // The lock stays held while the token is made and recorded, so one code pairs one phone only.
    MutexLock lock(mutex_);
    // One clock reading, taken under the lock, serves every check, rotation and event below.
    const TimePoint now = now_();
    // Availability is checked before lockout and expiry, so a disabled service neither counts
    // wrong codes nor rotates an expired one here.
    if (!isNewPairingAllowed_) {
        emit(Name::pairingUnavailable, Outcome::rejected, &client, "disabled", now);
        throw PairingApplicationError(Code::pairingUnavailable);
    }
    if (session_.lockedUntil) {
        if (*session_.lockedUntil > now) {
            emit(Name::pairingAttemptsExceeded, Outcome::rejected, &client, "locked", now);
            throw PairingApplicationError(Code::pairingAttemptsExceeded);
        }
        // A lockout that has passed is cleared here rather than by a timer. The code made at
        // lockout time is then checked normally.
        session_.failedAttempts = 0;
        session_.lockedUntil.reset();
    }
    if (now >= session_.expiresAt) {
        // The code is renewed before the refusal, so the phone must ask for the new code. The
        // audit shows the rotation before the expiry event.
        rotateSession(now, "expired");
        emit(Name::pairingSessionExpired, Outcome::rejected, &client, "expired", now);
        throw PairingApplicationError(Code::pairingSessionExpired);
    }
    if (!BridgePairingTokenSecurity::constantTimeEquals(code, session_.code)) {
        session_.failedAttempts += 1;
        // With maxFailedAttempts 5, wrong codes one to four give invalidPairingCode. The fifth
        // reaches 5 >= 5 and replaces the code, so even the old code, if guessed later, no longer
        // matches.
        if (session_.failedAttempts >= policy_.maxFailedAttempts) {
            rotateSessionForLockout(now, now + durationOfSeconds(policy_.lockoutSeconds));
            emit(Name::pairingAttemptsExceeded, Outcome::rejected, &client, "max-attempts", now);
            throw PairingApplicationError(Code::pairingAttemptsExceeded);
        }
        emit(Name::pairingCodeRejected, Outcome::rejected, &client, "mismatch", now);
        throw PairingApplicationError(Code::invalidPairingCode);
    }

    // The token is issued and recorded before rotation. If either step throws, the session keeps
    // its code and its count of wrong attempts.
    std::string token = tokenIssuer_->issueToken(client);
    PairedDeviceSnapshot pairedDevice = deviceRegistry_->recordPairing(client, token, now);
    rotateSession(now, "issued");
    emit(Name::pairingTokenIssued, Outcome::accepted, &client, std::nullopt, now);
    return PairingTokenIssueResult{std::move(token), std::move(pairedDevice), 0};
}

PairedDeviceSnapshot PairingApplicationService::validateToken(const std::optional<std::string>& presentedToken) {
    try {
        // No lock is taken: recognising a token depends on the registry only, not on the session.
        return deviceRegistry_->validateToken(presentedToken, now_());
    } catch (const PairingApplicationError& error) {
        // Only invalidPairingToken is audited. Other errors, such as an unreadable store, pass
        // through without an event, and throw; rethrows the original object.
        if (error.code() == Code::invalidPairingToken)
            emit(Name::pairingTokenRejected, Outcome::rejected, nullptr, "invalid-token", now_());
        throw;
    }
}

PairingManagementSnapshot PairingApplicationService::managementSnapshot() { return managementSnapshot(false); }

bool PairingApplicationService::loadPairedDevices(const std::shared_ptr<SerialExecutor>& retryQueue) {
    // Tries once at once; only on failure does the retry chain start, with the first wait.
    if (readPairedDevices(*deviceRegistry_)) return true;
    retryPairedDevicesRead(deviceRegistry_, retryQueue, pairedDevicesRetryFirstDelay);
    return false;
}

PairingManagementSnapshot PairingApplicationService::managementSnapshot(bool loadPairedDevices) {
    MutexLock lock(mutex_);
    rotateIfExpired(now_(), "expired-management-refresh");
    // With loading asked for, the list comes from loadedSnapshots, which may read the store and
    // throw, and is reported as loaded. Otherwise the cached list goes out with the registry's own
    // flag.
    if (loadPairedDevices) return snapshotLocked(deviceRegistry_->loadedSnapshots(), true);
    return snapshotLocked(deviceRegistry_->cachedSnapshots(), deviceRegistry_->isLoaded());
}

PairingManagementSnapshot PairingApplicationService::refreshPairingCode() {
    MutexLock lock(mutex_);
    // Rotates unconditionally, which also drops any lockout and count of wrong attempts, since
    // makeSession starts at zero with no lockedUntil.
    rotateSession(now_(), "manual-refresh");
    return snapshotLocked(deviceRegistry_->cachedSnapshots(), deviceRegistry_->isLoaded());
}

PairingManagementSnapshot PairingApplicationService::setNewPairingAllowed(bool allowed) {
    MutexLock lock(mutex_);
    // Setting the value it already has emits nothing and rotates nothing.
    if (allowed != isNewPairingAllowed_) {
        isNewPairingAllowed_ = allowed;
        const TimePoint now = now_();
        // Disabling leaves the session untouched; the code keeps ageing until a later refresh
        // finds it expired.
        if (allowed) rotateIfExpired(now, "reenabled-expired");
        emit(Name::pairingAvailabilityChanged, Outcome::accepted, nullptr, allowed ? "enabled" : "disabled", now);
    }
    return snapshotLocked(deviceRegistry_->cachedSnapshots(), deviceRegistry_->isLoaded());
}

PairingManagementSnapshot PairingApplicationService::removePairedDevice(const std::optional<std::string>& id) {
    const auto deviceID = PairingDeviceIdentifierPolicy::normalized(id, maximumRemovedDeviceIDLength);
    // An identifier made only of blanks, ".", "_" or "-" normalises to nothing and is refused
    // before the registry is asked.
    if (!deviceID) throw PairingApplicationError(Code::missingPairedDeviceID);
    if (!deviceRegistry_->removeDevice(*deviceID)) throw PairingApplicationError(Code::pairedDeviceNotFound);
    emit(Name::pairedDeviceRemoved, Outcome::accepted, nullptr, *deviceID, now_());
    // The removal itself runs outside mutex_; only the snapshot that follows takes it.
    return managementSnapshot();
}

PairingManagementSnapshot PairingApplicationService::removeAllPairedDevices() {
    const std::size_t removed = deviceRegistry_->removeAll();
    // Three removed phones give the reason "removed-3". Removing none still emits an event.
    emit(Name::pairedDevicesCleared, Outcome::accepted, nullptr, "removed-" + std::to_string(removed), now_());
    return managementSnapshot();
}

} // namespace zephrin
