/*
 * Drives PairingApplicationService end to end with a scripted code generator, a manual clock, an
 * audit recorder and a real registry over a temporary folder. The fixture service shows 111111
 * first, and each rotation moves on to 222222, 333333 and 444444 in turn. issueToken trims and
 * checks a six-digit code against the current session and counts wrong codes toward a lockout. On
 * success it records the phone and rotates the session. audit.take() and events() drain the
 * recorder, so each assertion sees only the events since the last drain. Failures of the store,
 * the random source or the code generator surface as pairingStoreUnavailable and must leave the
 * session unchanged.
 */
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationService.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingDeviceIdentifierPolicy.hpp"

#include "PairingTestSupport.hpp"
#include "Support/ManualSerialExecutor.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingCodeGenerator.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingTokenIssuer.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace zephrin {
namespace {
using namespace pairing_test;
using Code = PairingApplicationError::Code;
using Name = PairingAuditEventName;
using Outcome = PairingAuditOutcome;
namespace fs = std::filesystem;

class PairingApplicationServiceTest : public ::testing::Test {
protected:
    // Building the service takes its first code from the shared generator, and every later
    // rotation takes the next one.
    std::shared_ptr<PairingApplicationService> makeService() {
        return std::make_shared<PairingApplicationService>(
            std::make_shared<SystemPairingTokenIssuer>(random.source()), codes, PairingApplicationPolicy::production(), registry,
            audit.sink(), clock.clock());
    }

    // Only the code and identifier vary. The name and address are fixed, so phones without an
    // identifier share one address-derived identifier.
    PairingTokenIssueCommand request(std::optional<std::string> code, std::optional<std::string> deviceID = "ana-phone") const {
        return {std::move(code), {std::move(deviceID), "Ana's iPhone", "192.168.1.20"}};
    }

    // The name and reason of each event since the last call, in order.
    std::vector<std::pair<Name, std::string>> events() {
        std::vector<std::pair<Name, std::string>> named;
        // A missing reason becomes the empty string.
        for (const auto& event : audit.take()) named.emplace_back(event.name, event.reasonCode.value_or(""));
        return named;
    }

    testing::TemporaryDirectory directory;
    ManualClock clock;
    AuditRecorder audit;
    SwitchableRandomSource random;
    // Handed out in order, one code per session.
    std::shared_ptr<ScriptedCodeGenerator> codes =
        std::make_shared<ScriptedCodeGenerator>(std::deque<std::string>{"111111", "222222", "333333", "444444"});
    std::shared_ptr<PairedDeviceRegistry> registry = std::make_shared<PairedDeviceRegistry>(
        std::make_shared<SystemPairedDeviceRecordFileStore>(directory.path() / "Security"), random.source());
    // Declared last, so the clock, audit recorder, codes and registry it uses already exist.
    std::shared_ptr<PairingApplicationService> service = makeService();
};

TEST_F(PairingApplicationServiceTest, TheRightCodePairsThePhoneOnceAndItsTokenIsRecognised) {
    EXPECT_TRUE(audit.take().empty()) << "construction emits nothing";
    clock.now += 10s;
    // Whitespace around the code is trimmed before it is checked.
    const PairingTokenIssueResult result = service->issueToken(request(" 111111\n"));
    EXPECT_EQ(result.token.size(), 64u);
    EXPECT_EQ(result.expiresInSeconds, 0);
    EXPECT_EQ(result.pairedDevice, (PairedDeviceSnapshot{"ana-phone", "Ana's iPhone", "192.168.1.20", clock.now, clock.now}));

    const auto recorded = audit.take();
    ASSERT_EQ(recorded.size(), 2u);
    // Success first rotates the session with reason "issued", then reports the issued token with
    // the identifier and address.
    EXPECT_EQ(recorded[0], (PairingAuditEvent{Name::pairingSessionRotated, Outcome::accepted, std::nullopt, std::nullopt, "issued", clock.now}));
    EXPECT_EQ(recorded[1], (PairingAuditEvent{Name::pairingTokenIssued, Outcome::accepted, "ana-phone", "192.168.1.20", std::nullopt, clock.now}));

    // The code is spent: it now counts as a wrong code against the new one.
    EXPECT_EQ(service->currentCodeForDisplay(), "222222");
    // The spent code, checked against the new session, counts as a failed attempt.
    expectPairingError(Code::invalidPairingCode, [&] { service->issueToken(request("111111", "ben-phone")); });
    EXPECT_EQ(service->managementSnapshot().failedAttempts, 1);

    clock.now += 1h;
    // pairedAt stays at the pairing moment, startTime + 10s, while lastSeenAt moves to the current
    // time.
    EXPECT_EQ(service->validateToken(result.token), (PairedDeviceSnapshot{"ana-phone", "Ana's iPhone", "192.168.1.20", startTime + 10s, clock.now}));
    audit.take();
    expectPairingError(Code::invalidPairingToken, [&] { service->validateToken(std::string(64, '0')); });
    // A well-formed but unknown token is audited as rejected with reason "invalid-token".
    EXPECT_EQ(events(), (std::vector<std::pair<Name, std::string>>{{Name::pairingTokenRejected, "invalid-token"}}));
}

TEST_F(PairingApplicationServiceTest, FiveWrongCodesLockPairingOutForSixtySeconds) {
    for (int attempt = 1; attempt <= 4; ++attempt)
        expectPairingError(Code::invalidPairingCode, [&] { service->issueToken(request("999999")); });
    // Four wrong codes are counted but do not yet lock pairing out.
    EXPECT_EQ(service->managementSnapshot().failedAttempts, 4);
    audit.take();

    clock.now += 5s;
    // The fifth wrong code starts the lockout. Its events come in order: the session rotation,
    // then the exceeded attempts.
    expectPairingError(Code::pairingAttemptsExceeded, [&] { service->issueToken(request("999999")); });
    EXPECT_EQ(events(), (std::vector<std::pair<Name, std::string>>{{Name::pairingSessionRotated, "max-attempts-lockout"},
                                                                   {Name::pairingAttemptsExceeded, "max-attempts"}}));
    const PairingManagementSnapshot locked = service->managementSnapshot();
    EXPECT_EQ(locked.displayCode, "222222");
    EXPECT_EQ(locked.failedAttempts, 5);
    // The lockout lasts 60s from the fifth failure. The new code's 300s lifetime starts at the
    // same moment.
    EXPECT_EQ(locked.lockedUntil, clock.now + 60s);
    EXPECT_EQ(locked.codeExpiresAt, clock.now + 300s);

    // Even the new, correct code is refused while the lockout runs, up to its last instant.
    clock.now += 59s;
    expectPairingError(Code::pairingAttemptsExceeded, [&] { service->issueToken(request("222222")); });
    // While locked, the refusal carries reason "locked" rather than "max-attempts".
    EXPECT_EQ(events(), (std::vector<std::pair<Name, std::string>>{{Name::pairingAttemptsExceeded, "locked"}}));

    clock.now += 1s;
    // At exactly 60s the lockout has ended. Success resets failedAttempts and clears lockedUntil.
    EXPECT_EQ(service->issueToken(request("222222")).pairedDevice.deviceID, "ana-phone");
    const PairingManagementSnapshot after = service->managementSnapshot();
    EXPECT_EQ(after.failedAttempts, 0);
    EXPECT_EQ(after.lockedUntil, std::nullopt);
}

TEST_F(PairingApplicationServiceTest, AfterALockoutEndsTheCountStartsAgain) {
    // Four refusals as wrong codes, then the fifth attempt triggers the lockout.
    for (int attempt = 1; attempt <= 5; ++attempt) expectPairingError(attempt < 5 ? Code::invalidPairingCode : Code::pairingAttemptsExceeded, [&] {
        service->issueToken(request("999999"));
    });
    // 61s lets the 60s lockout end.
    clock.now += 61s;
    // Four wrong codes after the lockout do not start a new one; the correct code still pairs.
    for (int attempt = 1; attempt <= 4; ++attempt)
        expectPairingError(Code::invalidPairingCode, [&] { service->issueToken(request("999999")); });
    EXPECT_EQ(service->managementSnapshot().failedAttempts, 4);
    // 222222 is the code created by the lockout's rotation.
    EXPECT_NO_THROW(service->issueToken(request("222222")));
    EXPECT_EQ(service->managementSnapshot().failedAttempts, 0);
}

TEST_F(PairingApplicationServiceTest, CodesOfTheWrongShapeAreRefusedWithoutCountingAsAttempts) {
    const std::optional<std::string> absent[] = {std::nullopt, "", " \n "};
    // Absent or blank codes are refused as missing and produce no audit event at all.
    for (const auto& code : absent) expectPairingError(Code::missingPairingCode, [&] { service->issueToken(request(code)); });
    EXPECT_TRUE(audit.take().empty());

    // Five and seven digits, full-width digits, an inner space, a letter and a sign: each has the
    // wrong shape.
    const std::string misshapen[] = {"11111", "1111111", "１１１１１１", "11 1111", "11111a", "+11111"};
    for (const auto& code : misshapen) expectPairingError(Code::invalidPairingCode, [&] { service->issueToken(request(code)); });
    const auto recorded = audit.take();
    // Each misshapen code is audited with reason "invalid-shape" and the requesting identifier.
    // failedAttempts stays 0, so the real code still pairs afterwards.
    ASSERT_EQ(recorded.size(), std::size(misshapen));
    EXPECT_EQ(recorded[0].reasonCode, "invalid-shape");
    EXPECT_EQ(recorded[0].deviceID, "ana-phone");
    EXPECT_EQ(service->managementSnapshot().failedAttempts, 0);
    EXPECT_NO_THROW(service->issueToken(request("111111")));
}

TEST_F(PairingApplicationServiceTest, ACodeIsExpiredFromItsExpiryInstantOnward) {
    // Exactly 300s after the session began, which is the expiry instant itself.
    clock.now += 300s;
    expectPairingError(Code::pairingSessionExpired, [&] { service->issueToken(request("111111")); });
    EXPECT_EQ(events(), (std::vector<std::pair<Name, std::string>>{{Name::pairingSessionRotated, "expired"},
                                                                   {Name::pairingSessionExpired, "expired"}}));
    // The old code is now checked against the new session and is simply wrong.
    expectPairingError(Code::invalidPairingCode, [&] { service->issueToken(request("111111")); });
    EXPECT_NO_THROW(service->issueToken(request("222222")));
}

TEST_F(PairingApplicationServiceTest, ShowingOrReadingAnExpiredCodeRenewsIt) {
    // At 299s the first code is still shown; at 300s, reading it rotates to the next one.
    clock.now += 299s;
    EXPECT_EQ(service->currentCodeForDisplay(), "111111");
    clock.now += 1s;
    EXPECT_EQ(service->currentCodeForDisplay(), "222222");
    clock.now += 300s;
    const PairingManagementSnapshot snapshot = service->managementSnapshot();
    EXPECT_EQ(snapshot.displayCode, "333333");
    // The new lifetime counts from the rotation moment.
    EXPECT_EQ(snapshot.codeExpiresAt, clock.now + 300s);
    // A manual refresh rotates even though the current code has not expired.
    EXPECT_EQ(service->refreshPairingCode().displayCode, "444444");
    EXPECT_EQ(events(), (std::vector<std::pair<Name, std::string>>{{Name::pairingSessionRotated, "expired-display-refresh"},
                                                                   {Name::pairingSessionRotated, "expired-management-refresh"},
                                                                   {Name::pairingSessionRotated, "manual-refresh"}}));
}

TEST_F(PairingApplicationServiceTest, ForbiddingNewPhonesStopsPairingButNotPairedPhones) {
    const std::string token = service->issueToken(request("111111")).token;
    audit.take();
    EXPECT_FALSE(service->setNewPairingAllowed(false).isPairingAllowed);
    // Setting the same value twice reports a change only once.
    EXPECT_FALSE(service->setNewPairingAllowed(false).isPairingAllowed);
    EXPECT_EQ(events(), (std::vector<std::pair<Name, std::string>>{{Name::pairingAvailabilityChanged, "disabled"}}));

    expectPairingError(Code::pairingUnavailable, [&] { service->issueToken(request("222222")); });
    // Tokens already issued are still accepted while pairing is forbidden.
    EXPECT_EQ(service->validateToken(token).deviceID, "ana-phone");
    EXPECT_EQ(events(), (std::vector<std::pair<Name, std::string>>{{Name::pairingUnavailable, "disabled"}}));

    // Allowed again after the code expired: a new code at once, its rotation reported first.
    clock.now += 301s;
    // The code expired while pairing was forbidden, so allowing pairing again rotates first.
    const PairingManagementSnapshot reenabled = service->setNewPairingAllowed(true);
    EXPECT_TRUE(reenabled.isPairingAllowed);
    EXPECT_EQ(reenabled.displayCode, "333333");
    EXPECT_EQ(events(), (std::vector<std::pair<Name, std::string>>{{Name::pairingSessionRotated, "reenabled-expired"},
                                                                   {Name::pairingAvailabilityChanged, "enabled"}}));
    EXPECT_NO_THROW(service->issueToken(request("333333", "ben-phone")));
}

TEST_F(PairingApplicationServiceTest, RemovesPhonesByNormalisedIdentifierOrAllAtOnce) {
    service->issueToken(request("111111", "my-phone"));
    service->issueToken(request("222222", "ben-phone"));
    // No identifier: the phone is known by its address.
    const std::string third = service->issueToken(request("333333", std::nullopt)).token;
    audit.take();

    expectPairingError(Code::missingPairedDeviceID, [&] { service->removePairedDevice(std::nullopt); });
    // " ... " normalises to nothing, so it counts as a missing identifier.
    expectPairingError(Code::missingPairedDeviceID, [&] { service->removePairedDevice(" ... "); });
    expectPairingError(Code::pairedDeviceNotFound, [&] { service->removePairedDevice("nobody"); });
    // The outer spaces are dropped and the inner one becomes "-", which matches "my-phone".
    const PairingManagementSnapshot afterRemoval = service->removePairedDevice("  my phone ");
    ASSERT_EQ(afterRemoval.pairedDevices.size(), 2u);
    EXPECT_TRUE(afterRemoval.pairedDevicesLoaded);
    EXPECT_EQ(events(), (std::vector<std::pair<Name, std::string>>{{Name::pairedDeviceRemoved, "my-phone"}}));

    // The number removed appears in the reason, even when it is zero.
    EXPECT_TRUE(service->removeAllPairedDevices().pairedDevices.empty());
    EXPECT_TRUE(service->removeAllPairedDevices().pairedDevices.empty());
    EXPECT_EQ(events(), (std::vector<std::pair<Name, std::string>>{{Name::pairedDevicesCleared, "removed-2"},
                                                                   {Name::pairedDevicesCleared, "removed-0"}}));
    // The third phone's token was removed along with the rest.
    expectPairingError(Code::invalidPairingToken, [&] { service->validateToken(third); });
}

TEST_F(PairingApplicationServiceTest, EveryListedIdentifierRemovesItsPhone) {
    // Cut to its 96 characters right after a "-": listed and removed by the same text.
    const auto deviceID = PairingDeviceIdentifierPolicy::normalized(std::string(95, 'a') + "-b", 96);
    service->issueToken(request("111111", deviceID));
    // Passing true makes the snapshot read the registry, so the list is filled.
    const auto listed = service->managementSnapshot(true).pairedDevices;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(service->removePairedDevice(listed[0].deviceID).pairedDevices.empty());
}

TEST_F(PairingApplicationServiceTest, ReportsWhetherThePairedPhonesWereRead) {
    // Without true the store is not read, so the list is empty and marked unread, while the
    // session fields are already set.
    const PairingManagementSnapshot unread = service->managementSnapshot();
    EXPECT_FALSE(unread.pairedDevicesLoaded);
    EXPECT_TRUE(unread.pairedDevices.empty());
    EXPECT_EQ(unread.displayCode, "111111");
    EXPECT_TRUE(unread.isPairingAllowed);
    EXPECT_TRUE(service->managementSnapshot(true).pairedDevicesLoaded);
    // Once the list has been read, a plain snapshot also reports it as loaded.
    EXPECT_TRUE(service->managementSnapshot().pairedDevicesLoaded);
}

TEST_F(PairingApplicationServiceTest, PhonesWithoutAnIdentifierAreKnownByTheirAddress) {
    const auto first = service->issueToken(request("111111", std::nullopt));
    EXPECT_EQ(first.pairedDevice.deviceID, "local-192.168.1.20");
    const auto second = service->issueToken(request("222222", std::nullopt));
    // The same address gives the same identifier, so the second pairing replaces the first record.
    EXPECT_EQ(second.pairedDevice.deviceID, "local-192.168.1.20");
    EXPECT_EQ(service->managementSnapshot().pairedDevices.size(), 1u);
    // The first token was retired when the record was replaced.
    expectPairingError(Code::invalidPairingToken, [&] { service->validateToken(first.token); });
    for (const auto& event : audit.take()) {
        // Issued-token events for phones without an identifier carry none, although the record has
        // one derived from the address.
        if (event.name == Name::pairingTokenIssued) {
            EXPECT_EQ(event.deviceID, std::nullopt);
        }
    }
}

TEST_F(PairingApplicationServiceTest, AFailingRandomSourceOrStoreLeavesTheCodeUsable) {
    random.failing = true;
    // The token issuer shares the failing random source, so issuance fails before anything is
    // counted.
    expectPairingError(Code::pairingStoreUnavailable, [&] { service->issueToken(request("111111")); });
    random.failing = false;

    // Reads the store now, so that only the write fails in the blocked step below.
    EXPECT_TRUE(service->managementSnapshot(true).pairedDevices.empty());
    {
        // The store was read; now only its write fails.
        const BlockedFolder blocked(directory.path() / "Security");
        expectPairingError(Code::pairingStoreUnavailable, [&] { service->issueToken(request("111111")); });
    }
    // Neither failure counted, rotated or reported anything: the phone may try the same code again.
    EXPECT_TRUE(audit.take().empty());
    EXPECT_EQ(service->managementSnapshot().failedAttempts, 0);
    EXPECT_TRUE(service->managementSnapshot().pairedDevices.empty());
    // The first code is still current and pairs.
    EXPECT_NO_THROW(service->issueToken(request("111111")));
}

// A read error that passes (a full descriptor table, a folder briefly in the way) must not keep
// paired phones out: the read is tried again with growing waits, the failure is reported once, and
// the token screen opens as soon as a read succeeds.
TEST_F(PairingApplicationServiceTest, APassingReadErrorAtTheStartIsRetriedUntilTheTokenScreenOpens) {
    const fs::path folder = directory.path() / "Security";
    const std::string token(64, 'a');
    // Writes one pairing to disk with a separate registry. The restarted service's store then
    // counts every read of that file.
    PairedDeviceRegistry(std::make_shared<SystemPairedDeviceRecordFileStore>(folder), random.source())
        .recordPairing({"ana", "Ana", std::nullopt}, token, startTime);
    const InfrastructureSupport support = recordingSupport();
    const auto store = std::make_shared<CountingFileStore>(folder, support);
    const auto restarted = std::make_shared<PairingApplicationService>(
        std::make_shared<SystemPairingTokenIssuer>(random.source()), codes, PairingApplicationPolicy::production(),
        std::make_shared<PairedDeviceRegistry>(store, random.source()), audit.sink(), clock.clock());
    // Retries run on a manual executor, so time passes only when advance is called.
    const auto retries = std::make_shared<testing::ManualSerialExecutor>();

    auto blocked = std::make_optional<BlockedFolder>(folder);
    // The initial load fails and returns false, and a retry is scheduled on the executor.
    EXPECT_FALSE(restarted->loadPairedDevices(retries));
    expectPairingError(Code::pairingStoreUnavailable, [&] { restarted->mayAcceptToken(token); });
    struct Step {
        std::chrono::milliseconds at;
        int reads;
    };
    // Waits of 1, 2, 4 and 8 seconds, then never more than 15.
    const Step steps[] = {{999ms, 1}, {1s, 2}, {3s, 3}, {7s, 4}, {15s, 5}, {30s, 6}, {44s, 6}, {45s, 7}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        // advance takes a step relative to the executor's elapsed time, so this moves time to the
        // step's absolute value.
        retries->advance(step.at - retries->elapsed());
        EXPECT_EQ(store->loads, step.reads);
    }
    const auto events = support.diagnostics()->events();
    ASSERT_EQ(events.size(), 1u) << "one failure, one line";
    EXPECT_EQ(events[0].fields.at("operation"), "read");
    expectPairingError(Code::pairingStoreUnavailable, [&] { restarted->mayAcceptToken(token); });

    blocked.reset();
    // The next retry, at 60s, succeeds and reads the list the first registry wrote.
    retries->advance(15s);
    EXPECT_TRUE(restarted->mayAcceptToken(token));
    EXPECT_FALSE(restarted->mayAcceptToken(std::string(64, 'b')));
    // A successful read schedules no further retries.
    EXPECT_EQ(retries->pendingCount(), 0u) << "no read once the phones are read";
    EXPECT_EQ(store->loads, 8);
    // Already loaded: returns true without another read.
    EXPECT_TRUE(restarted->loadPairedDevices(retries));
    EXPECT_EQ(store->loads, 8);
}

TEST_F(PairingApplicationServiceTest, AFailingCodeGeneratorFailsTheRotationAndKeepsTheSession) {
    codes->failing = true;
    // The generator's failure during a manual refresh surfaces as pairingStoreUnavailable.
    expectPairingError(Code::pairingStoreUnavailable, [&] { service->refreshPairingCode(); });
    clock.now += 300s;
    // Showing an expired code also needs a new code and fails the same way, without auditing.
    expectPairingError(Code::pairingStoreUnavailable, [&] { service->currentCodeForDisplay(); });
    EXPECT_TRUE(audit.take().empty());
    codes->failing = false;
    // The failed calls used up no scripted code: the first successful rotation yields 222222.
    EXPECT_EQ(service->currentCodeForDisplay(), "222222");
}

TEST_F(PairingApplicationServiceTest, TheServiceCannotStartWithoutRandomness) {
    random.failing = true;
    // Construction draws the first code, so a failing random source makes the constructor itself
    // throw.
    expectPairingError(Code::pairingStoreUnavailable, [&] {
        PairingApplicationService(std::make_shared<SystemPairingTokenIssuer>(random.source()),
                                  std::make_shared<SystemPairingCodeGenerator>(random.source()),
                                  PairingApplicationPolicy::production(), registry, PairingAuditSink::noop(), clock.clock());
    });
}

TEST_F(PairingApplicationServiceTest, AGivenInitialCodeIsTheFirstCode) {
    PairingApplicationService given(std::make_shared<SystemPairingTokenIssuer>(random.source()),
                                    std::make_shared<ScriptedCodeGenerator>(std::deque<std::string>{"135790"}),
                                    PairingApplicationPolicy::production(), registry, audit.sink(), clock.clock(), "024680");
    // The given code's 300s lifetime starts at construction.
    EXPECT_EQ(given.managementSnapshot().codeExpiresAt, startTime + 300s);
    EXPECT_EQ(given.issueToken(request("024680")).pairedDevice.deviceID, "ana-phone");
    // The generator is first used for the rotation after pairing.
    EXPECT_EQ(given.currentCodeForDisplay(), "135790");
}

TEST_F(PairingApplicationServiceTest, OneCodePairsOnlyOneOfTwoPhonesAskingAtOnce) {
    std::vector<std::optional<Code>> outcomes(2);
    std::vector<std::thread> phones;
    for (int i = 0; i < 2; ++i)
        phones.emplace_back([&, i] {
            try {
                // Both threads present the same valid code at once.
                service->issueToken(request("111111", "phone-" + std::to_string(i)));
            } catch (const PairingApplicationError& error) {
                outcomes[static_cast<std::size_t>(i)] = error.code();
            }
        });
    for (auto& phone : phones) phone.join();
    // Exactly one succeeds. The other meets the rotated session, and its code counts as a wrong
    // one.
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), std::nullopt), 1);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Code::invalidPairingCode), 1);
    EXPECT_EQ(service->managementSnapshot().failedAttempts, 1);
    EXPECT_EQ(service->managementSnapshot().pairedDevices.size(), 1u);
}

TEST_F(PairingApplicationServiceTest, TheNoopSinkChangesNothingButTheEvents) {
    auto quiet = std::make_shared<PairingApplicationService>(
        std::make_shared<SystemPairingTokenIssuer>(random.source()),
        std::make_shared<ScriptedCodeGenerator>(std::deque<std::string>{"111111", "222222"}),
        PairingApplicationPolicy::production(), registry, PairingAuditSink::noop(), clock.clock());
    expectPairingError(Code::invalidPairingCode, [&] { quiet->issueToken(request("999999")); });
    EXPECT_EQ(quiet->issueToken(request("111111")).pairedDevice.deviceID, "ana-phone");
    EXPECT_EQ(quiet->currentCodeForDisplay(), "222222");
    // Pairing and counting behave as before, but nothing reaches the recorder.
    EXPECT_TRUE(audit.take().empty());
}

} // namespace
} // namespace zephrin
