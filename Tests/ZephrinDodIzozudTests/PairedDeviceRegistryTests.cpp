#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRegistry.hpp"

#include "PairingTestSupport.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zephrin {
namespace {
using namespace pairing_test;
using Code = PairingApplicationError::Code;
namespace fs = std::filesystem;

std::string tokenOf(char c) { return std::string(64, c); }

class PairedDeviceRegistryTest : public ::testing::Test {
protected:
    fs::path folder() const { return directory.path() / "Security"; }

    // A registry as after a restart of the service: a new store over the same folder.
    std::shared_ptr<PairedDeviceRegistry> restarted() {
        store = std::make_shared<CountingFileStore>(folder());
        return std::make_shared<PairedDeviceRegistry>(store, random.source());
    }

    std::vector<std::string> listedIDs(const std::vector<PairedDeviceSnapshot>& snapshots) const {
        std::vector<std::string> ids;
        for (const auto& snapshot : snapshots) ids.push_back(snapshot.deviceID);
        return ids;
    }

    PairingClientDescriptor phone(std::string id) const { return {std::move(id), "Phone", "192.168.1.20"}; }

    testing::TemporaryDirectory directory;
    SwitchableRandomSource random;
    std::shared_ptr<CountingFileStore> store = std::make_shared<CountingFileStore>(folder());
    std::shared_ptr<PairedDeviceRegistry> registry = std::make_shared<PairedDeviceRegistry>(store, random.source());
};

TEST_F(PairedDeviceRegistryTest, TokenCheckOnAnEmptyStoreReadsItOnceAndRefuses) {
    EXPECT_FALSE(registry->isLoaded());
    expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(tokenOf('a'), startTime); });
    expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(tokenOf('a'), startTime); });
    EXPECT_EQ(store->loads, 1);
    EXPECT_TRUE(registry->isLoaded());
}

TEST_F(PairedDeviceRegistryTest, MalformedPresentedTokensAreRefusedWithoutReadingTheStore) {
    const std::optional<std::string> presented[] = {std::nullopt, "", "   ", std::string(31, 'a'), std::string(129, 'a'),
                                               std::string(40, 'a') + ".", std::string(40, 'a') + "\xc3\xa9"};
    for (const auto& token : presented)
        expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(token, startTime); });
    EXPECT_EQ(store->loads, 0);
    EXPECT_FALSE(registry->isLoaded());
}

TEST_F(PairedDeviceRegistryTest, TheQuickTokenScreenReadsNothingAndRefusesOnlyWhatIsSurelyRefused) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    const auto fresh = restarted();
    EXPECT_FALSE(fresh->mayAcceptToken(std::nullopt));
    EXPECT_FALSE(fresh->mayAcceptToken("not a token"));
    EXPECT_TRUE(fresh->mayAcceptToken(tokenOf('b'))) << "the store has not been read: the full check decides";
    EXPECT_EQ(store->loads, 0);

    fresh->loadedSnapshots();
    EXPECT_TRUE(fresh->mayAcceptToken(" " + tokenOf('a') + "\n"));
    EXPECT_FALSE(fresh->mayAcceptToken(tokenOf('b')));
    fresh->removeDevice("ana");
    EXPECT_FALSE(fresh->mayAcceptToken(tokenOf('a')));
    EXPECT_EQ(store->loads, 1);
}

TEST_F(PairedDeviceRegistryTest, EachOfSeveralTokensFindsItsOwnPhoneAndTheNewLastSeenTimeIsStored) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    registry->recordPairing(phone("ben"), tokenOf('b'), startTime + 1s);
    registry->recordPairing(phone("cai"), tokenOf('c'), startTime + 2s);

    EXPECT_EQ(registry->validateToken(" " + tokenOf('b') + "\n", startTime + 10s).deviceID, "ben");
    EXPECT_EQ(registry->validateToken(tokenOf('a'), startTime + 20s).deviceID, "ana");
    expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(tokenOf('d'), startTime + 30s); });
    EXPECT_EQ(listedIDs(registry->cachedSnapshots()), (std::vector<std::string>{"ana", "ben", "cai"}));

    const auto reloaded = restarted();
    const auto snapshots = reloaded->loadedSnapshots();
    EXPECT_EQ(listedIDs(snapshots), (std::vector<std::string>{"ana", "ben", "cai"}));
    EXPECT_EQ(snapshots[0].lastSeenAt, startTime + 20s);
    EXPECT_EQ(snapshots[0].pairedAt, startTime);
    EXPECT_EQ(reloaded->validateToken(tokenOf('c'), startTime + 40s).deviceID, "cai");
}

TEST_F(PairedDeviceRegistryTest, TheStoreKeepsDigestsOnlyInAPrivateFile) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    const std::string contents = testing::readFile(store->fileURL());
    EXPECT_EQ(contents.find(tokenOf('a')), std::string::npos) << contents;
    EXPECT_NE(contents.find(sha256Hex(tokenOf('a'))), std::string::npos) << contents;

    struct stat file {}, folderInfo{};
    ASSERT_EQ(::stat(store->fileURL().c_str(), &file), 0);
    ASSERT_EQ(::stat(folder().c_str(), &folderInfo), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(folderInfo.st_mode & 07777, 0700u);
}

TEST_F(PairedDeviceRegistryTest, PairingAgainKeepsTheFirstPairingTimeAndRetiresTheOldToken) {
    // A revoked record under the same identifier is brought back by a new pairing.
    const std::vector<PairedDeviceRecord> stored{
        {"ana", "Old name", std::nullopt, sha256Hex(tokenOf('a')), startTime - 100s, startTime - 50s, startTime - 10s}};
    SystemPairedDeviceRecordFileStore(folder()).saveRecords(stored);

    const auto snapshot = registry->recordPairing({"ana", "New name", "10.0.0.2"}, tokenOf('n'), startTime);
    EXPECT_EQ(snapshot, (PairedDeviceSnapshot{"ana", "New name", "10.0.0.2", startTime - 100s, startTime}));
    expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(tokenOf('a'), startTime + 1s); });
    EXPECT_EQ(registry->validateToken(tokenOf('n'), startTime + 1s).deviceName, "New name");
    EXPECT_EQ(restarted()->loadedSnapshots().size(), 1u);
}

TEST_F(PairedDeviceRegistryTest, PhonesWithoutAnIdentifierAreNamedAfterTheirAddressOrANewUUID) {
    const auto byAddress = registry->recordPairing({std::nullopt, std::nullopt, "192.168.1.20"}, tokenOf('a'), startTime);
    EXPECT_EQ(byAddress.deviceID, "local-192.168.1.20");
    EXPECT_EQ(byAddress.deviceName, "Zephrin iPhone");

    const auto first = registry->recordPairing({std::nullopt, "One", std::nullopt}, tokenOf('b'), startTime);
    const auto second = registry->recordPairing({std::nullopt, "Two", std::nullopt}, tokenOf('c'), startTime);
    for (const auto& snapshot : {first, second}) {
        ASSERT_TRUE(snapshot.deviceID.starts_with("local-"));
        const std::string uuid = snapshot.deviceID.substr(6);
        EXPECT_TRUE(UUID::parse(uuid).has_value()) << snapshot.deviceID;
        EXPECT_EQ(uuid, UUID::parse(uuid)->lowercaseString());
    }
    EXPECT_NE(first.deviceID, second.deviceID);
    EXPECT_EQ(registry->cachedSnapshots().size(), 3u);
}

TEST_F(PairedDeviceRegistryTest, RevokedRecordsAreNeitherAcceptedNorListedButAreRemoved) {
    SystemPairedDeviceRecordFileStore(folder()).saveRecords({
        {"ana", "Ana", std::nullopt, sha256Hex(tokenOf('a')), startTime, startTime, startTime},
        {"ben", "Ben", std::nullopt, sha256Hex(tokenOf('b')), startTime, startTime, std::nullopt},
    });
    expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(tokenOf('a'), startTime); });
    EXPECT_EQ(listedIDs(registry->loadedSnapshots()), std::vector<std::string>{"ben"});
    EXPECT_EQ(registry->removeAll(), 2u);
    EXPECT_EQ(registry->removeAll(), 0u);
}

TEST_F(PairedDeviceRegistryTest, RemovalAndRemoveAllSurviveARestart) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    registry->recordPairing(phone("ben"), tokenOf('b'), startTime);
    EXPECT_TRUE(registry->removeDevice("ana"));
    EXPECT_FALSE(registry->removeDevice("ana"));

    auto reloaded = restarted();
    expectPairingError(Code::invalidPairingToken, [&] { reloaded->validateToken(tokenOf('a'), startTime); });
    EXPECT_EQ(listedIDs(reloaded->loadedSnapshots()), std::vector<std::string>{"ben"});
    EXPECT_EQ(reloaded->removeAll(), 1u);

    reloaded = restarted();
    EXPECT_TRUE(reloaded->loadedSnapshots().empty());
    expectPairingError(Code::invalidPairingToken, [&] { reloaded->validateToken(tokenOf('b'), startTime); });
}

TEST_F(PairedDeviceRegistryTest, AFailedWriteLeavesMemoryAndDiskAgreeing) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    registry->recordPairing(phone("ben"), tokenOf('b'), startTime);
    {
        const BlockedFolder blocked(folder());
        expectPairingError(Code::pairingStoreUnavailable, [&] { registry->removeDevice("ana"); });
        expectPairingError(Code::pairingStoreUnavailable, [&] { registry->removeAll(); });
        expectPairingError(Code::pairingStoreUnavailable, [&] { registry->recordPairing(phone("cai"), tokenOf('c'), startTime); });
    }
    // Nothing the user was told failed has happened, in memory or on disk.
    EXPECT_EQ(listedIDs(registry->cachedSnapshots()), (std::vector<std::string>{"ana", "ben"}));
    expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(tokenOf('c'), startTime); });
    const auto reloaded = restarted();
    EXPECT_EQ(listedIDs(reloaded->loadedSnapshots()), (std::vector<std::string>{"ana", "ben"}));
    EXPECT_EQ(reloaded->validateToken(tokenOf('a'), startTime).deviceID, "ana");
}

TEST_F(PairedDeviceRegistryTest, AFailedWriteDuringATokenCheckRefusesTheRequest) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    {
        const BlockedFolder blocked(folder());
        expectPairingError(Code::pairingStoreUnavailable, [&] { registry->validateToken(tokenOf('a'), startTime + 5s); });
    }
    EXPECT_EQ(registry->cachedSnapshots().at(0).lastSeenAt, startTime + 5s);
}

TEST_F(PairedDeviceRegistryTest, AnUnreadableStoreIsReportedAndRetriedUntilItCanBeRead) {
    const InfrastructureSupport support = recordingSupport();
    PairedDeviceRegistry reader(std::make_shared<SystemPairedDeviceRecordFileStore>(folder(), support), random.source());
    directory.write("Security/paired-devices.v1.json", R"({"deviceID":"ana"})");

    expectPairingError(Code::pairingStoreUnavailable, [&] { reader.loadedSnapshots(); });
    expectPairingError(Code::pairingStoreUnavailable, [&] { reader.recordPairing(phone("ben"), tokenOf('b'), startTime); });
    EXPECT_FALSE(reader.isLoaded());
    auto events = support.diagnostics()->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, InfrastructureEventName::keychainOperationFailed);
    EXPECT_EQ(events[0].category, InfrastructureEventCategory::keychain);
    EXPECT_EQ(events[0].fields.at("operation"), "decode");

    directory.write("Security/paired-devices.v1.json", "[]");
    EXPECT_TRUE(reader.loadedSnapshots().empty());
    EXPECT_TRUE(reader.isLoaded());

    const BlockedFolder blocked(folder());
    expectPairingError(Code::pairingStoreUnavailable, [&] { reader.recordPairing(phone("ben"), tokenOf('b'), startTime); });
    events = support.diagnostics()->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].fields, (std::map<std::string, std::string>{
                                    {"operation", "write"}, {"osStatus", std::to_string(ENOTDIR)}, {"account", "paired-devices.v1"}}));
}

TEST_F(PairedDeviceRegistryTest, MalformedTokensAndAFailingRandomSourceRecordNothing) {
    expectPairingError(Code::pairingStoreUnavailable, [&] { registry->recordPairing(phone("ana"), " " + tokenOf('a'), startTime); });
    EXPECT_EQ(store->loads, 0);
    random.failing = true;
    expectPairingError(Code::pairingStoreUnavailable,
                       [&] { registry->recordPairing({std::nullopt, "One", std::nullopt}, tokenOf('a'), startTime); });
    EXPECT_TRUE(registry->loadedSnapshots().empty());
    EXPECT_FALSE(fs::exists(store->fileURL()));
}

TEST_F(PairedDeviceRegistryTest, ListsTheMostRecentlySeenPhoneFirst) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime + 3s);
    registry->recordPairing(phone("ben"), tokenOf('b'), startTime + 1s);
    registry->recordPairing(phone("cai"), tokenOf('c'), startTime + 2s);
    EXPECT_EQ(listedIDs(registry->cachedSnapshots()), (std::vector<std::string>{"ana", "cai", "ben"}));
    registry->validateToken(tokenOf('b'), startTime + 9s);
    EXPECT_EQ(listedIDs(registry->cachedSnapshots()), (std::vector<std::string>{"ben", "ana", "cai"}));
}

} // namespace
} // namespace zephrin
