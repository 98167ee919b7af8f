/*
 * Tests PairedDeviceRegistry over a real file store in a temporary folder. The areas covered are
 * pairing, token checks, removal, the in-memory token screen, throttled last-seen writes, and
 * lists that cannot be read or decoded. The fixture registry reads its CountingFileStore lazily,
 * so store->loads and store->saves show how often the disk is touched. restarted() builds a new
 * store and registry over the same folder, which shows what actually reached disk. Tokens are 64
 * copies of one character, and the file must hold only their SHA-256 digests. Failures come from
 * BlockedFolder, gated writes and a random source that can be switched to fail.
 */
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRegistry.hpp"

#include "PairingTestSupport.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <thread>

namespace zephrin {
namespace {
using namespace pairing_test;
using Code = PairingApplicationError::Code;
namespace fs = std::filesystem;

// Builds a well-formed token from one repeated character, so different letters give distinct
// tokens. Its length of 64 lies between the lengths 31 and 129 that the malformed-token test
// refuses.
std::string tokenOf(char c) { return std::string(64, c); }

class PairedDeviceRegistryTest : public ::testing::Test {
protected:
    // The fixture's default initialisers call this, so directory must stay declared before store
    // and registry; the members are built in declaration order.
    fs::path folder() const { return directory.path() / "Security"; }

    // A registry as after a restart of the service: a new store over the same folder.
    std::shared_ptr<PairedDeviceRegistry> restarted() {
        // Replaces the fixture's store as well, so later checks of store->loads and store->saves
        // count the new store's disk access, starting from zero.
        store = std::make_shared<CountingFileStore>(folder());
        return std::make_shared<PairedDeviceRegistry>(store, random.source());
    }

    // Keeps snapshot order, which the tests use to check that the most recently seen phone is
    // listed first.
    std::vector<std::string> listedIDs(const std::vector<PairedDeviceSnapshot>& snapshots) const {
        std::vector<std::string> ids;
        for (const auto& snapshot : snapshots) ids.push_back(snapshot.deviceID);
        return ids;
    }

    // The identifier given here is the key a second pairing reuses, as
    // PairingAgainKeepsTheFirstPairingTimeAndRetiresTheOldToken shows.
    PairingClientDescriptor phone(std::string id) const { return {std::move(id), "Phone", "192.168.1.20"}; }

    testing::TemporaryDirectory directory;
    // Shared by every registry the fixture builds. Setting failing makes generating an identifier
    // fail.
    SwitchableRandomSource random;
    std::shared_ptr<CountingFileStore> store = std::make_shared<CountingFileStore>(folder());
    // Built without reading the store: the first call that needs the records performs the single
    // load.
    std::shared_ptr<PairedDeviceRegistry> registry = std::make_shared<PairedDeviceRegistry>(store, random.source());
};

// A missing file loads as an empty list. The first check loads it and refuses, the second reuses
// the loaded state, so loads stays at 1.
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
    // Absent, empty and blank tokens are refused by shape alone. So are lengths 31 and 129, and
    // 40-character tokens ending in a character outside the accepted set. The store is never read
    // and the registry stays unloaded.
    for (const auto& token : presented)
        expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(token, startTime); });
    EXPECT_EQ(store->loads, 0);
    EXPECT_FALSE(registry->isLoaded());
}

TEST_F(PairedDeviceRegistryTest, TheQuickTokenScreenReadsNothingAndNeverGuesses) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    // A new registry over the file the first pairing wrote, not yet read.
    const auto fresh = restarted();
    EXPECT_FALSE(fresh->mayAcceptToken(std::nullopt));
    EXPECT_FALSE(fresh->mayAcceptToken("not a token"));
    // Before the store is read the screen cannot tell: it says so rather than letting a body in.
    expectPairingError(Code::pairingStoreUnavailable, [&] { fresh->mayAcceptToken(tokenOf('b')); });
    EXPECT_EQ(store->loads, 0);

    // Forces the single load. From here on the screen answers from the digests held in memory.
    fresh->loadedSnapshots();
    // Surrounding whitespace is trimmed before matching, as validateToken also does.
    EXPECT_TRUE(fresh->mayAcceptToken(" " + tokenOf('a') + "\n"));
    EXPECT_FALSE(fresh->mayAcceptToken(tokenOf('b')));
    fresh->recordPairing(phone("ben"), tokenOf('b'), startTime);
    EXPECT_TRUE(fresh->mayAcceptToken(tokenOf('b')));
    fresh->removeDevice("ana");
    EXPECT_FALSE(fresh->mayAcceptToken(tokenOf('a')));
    fresh->removeAll();
    EXPECT_FALSE(fresh->mayAcceptToken(tokenOf('b')));
    // Pairing, removal and removeAll updated memory directly, so none of them read the file again.
    EXPECT_EQ(store->loads, 1);
}

// A store whose writes wait until released, as a write with its fsyncs does on a slow disk.
class GatedStore final : public PairedDeviceRecordStore {
public:
    // Delegates to a real file store so that writes, once released, still land on disk.
    explicit GatedStore(std::filesystem::path folder) : store_(std::move(folder)) {}
    std::vector<PairedDeviceRecord> loadRecords() override { return store_.loadRecords(); }
    // Counts itself as waiting and wakes awaitWriter, then blocks while closed_ is set. The real
    // write runs after the mutex is released, so open() and awaitWriter never wait on disk.
    void saveRecords(const std::vector<PairedDeviceRecord>& records) override {
        {
            MutexLock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            lock.wait(changed_, [&] {
                mutex_.assertHeld();
                return !closed_;
            });
            // Decremented before writing, so waiting_ counts only writers still parked at the
            // gate.
            --waiting_;
        }
        store_.saveRecords(records);
    }
    // While closed, every save blocks. Loads are never gated.
    void close() {
        MutexLock lock(mutex_);
        closed_ = true;
    }
    void open() {
        {
            MutexLock lock(mutex_);
            closed_ = false;
        }
        // Notifies after the lock is released, so woken writers can take the mutex at once.
        changed_.notify_all();
    }
    // Returns once at least one save is parked, which tells the test that the registry is in the
    // middle of a write.
    void awaitWriter() {
        MutexLock lock(mutex_);
        lock.wait(changed_, [&] {
            mutex_.assertHeld();
            return waiting_ > 0;
        });
    }

private:
    SystemPairedDeviceRecordFileStore store_;
    Mutex mutex_;
    std::condition_variable changed_;
    // While true, saveRecords waits.
    bool closed_ ZEPHRIN_GUARDED_BY(mutex_) = false;
    // Number of saves currently parked at the gate.
    int waiting_ ZEPHRIN_GUARDED_BY(mutex_) = 0;
};

TEST_F(PairedDeviceRegistryTest, TheScreenAnswersFromMemoryWhileAWriteHoldsTheRegistry) {
    auto gated = std::make_shared<GatedStore>(folder());
    PairedDeviceRegistry screened(gated, random.source());
    screened.recordPairing(phone("ana"), tokenOf('a'), startTime);
    gated->close();
    // The second pairing runs on its own thread and stalls inside saveRecords while the registry's
    // lock is held.
    std::thread writer([&] { screened.recordPairing(phone("ben"), tokenOf('b'), startTime + 1s); });
    gated->awaitWriter();
    // The registry's lock is held for the whole write; the screen neither waits nor guesses.
    EXPECT_FALSE(screened.mayAcceptToken(tokenOf('c')));
    EXPECT_TRUE(screened.mayAcceptToken(tokenOf('a')));
    // The new digest enters the screen's memory only after its save completes.
    EXPECT_FALSE(screened.mayAcceptToken(tokenOf('b'))) << "not accepted before it is stored";
    gated->open();
    // Joined before the last check, so the pairing has finished and its token is visible.
    writer.join();
    EXPECT_TRUE(screened.mayAcceptToken(tokenOf('b')));
}

TEST_F(PairedDeviceRegistryTest, EachOfSeveralTokensFindsItsOwnPhoneAndTheNewLastSeenTimeIsStored) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    registry->recordPairing(phone("ben"), tokenOf('b'), startTime + 1s);
    registry->recordPairing(phone("cai"), tokenOf('c'), startTime + 2s);

    // A token wrapped in whitespace still matches. The check returns the snapshot of the matched
    // phone.
    EXPECT_EQ(registry->validateToken(" " + tokenOf('b') + "\n", startTime + 10s).deviceID, "ben");
    EXPECT_EQ(registry->validateToken(tokenOf('a'), startTime + 70s).deviceID, "ana");
    expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(tokenOf('d'), startTime + 80s); });
    // Most recently seen first: ana at 70s, ben at 10s, and cai not checked since its pairing at
    // 2s.
    EXPECT_EQ(listedIDs(registry->cachedSnapshots()), (std::vector<std::string>{"ana", "ben", "cai"}));

    const auto reloaded = restarted();
    const auto snapshots = reloaded->loadedSnapshots();
    EXPECT_EQ(listedIDs(snapshots), (std::vector<std::string>{"ana", "ben", "cai"}));
    // lastSeenAt moved to the check at 70s, which was written to disk, while pairedAt kept the
    // pairing time.
    EXPECT_EQ(snapshots[0].lastSeenAt, startTime + 70s);
    EXPECT_EQ(snapshots[0].pairedAt, startTime);
    EXPECT_EQ(reloaded->validateToken(tokenOf('c'), startTime + 90s).deviceID, "cai");
}

TEST_F(PairedDeviceRegistryTest, TheStoreKeepsDigestsOnlyInAPrivateFile) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    const std::string contents = testing::readFile(store->fileURL());
    // The raw token never appears in the file; only its SHA-256 hex digest does.
    EXPECT_EQ(contents.find(tokenOf('a')), std::string::npos) << contents;
    EXPECT_NE(contents.find(sha256Hex(tokenOf('a'))), std::string::npos) << contents;

    struct stat file {}, folderInfo{};
    ASSERT_EQ(::stat(store->fileURL().c_str(), &file), 0);
    ASSERT_EQ(::stat(folder().c_str(), &folderInfo), 0);
    // Masking with 07777 keeps only the permission bits. The file must be owner read/write and the
    // folder owner-only.
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(folderInfo.st_mode & 07777, 0700u);
}

TEST_F(PairedDeviceRegistryTest, PairingAgainKeepsTheFirstPairingTimeAndRetiresTheOldToken) {
    // A revoked record under the same identifier is brought back by a new pairing.
    const std::vector<PairedDeviceRecord> stored{
        {"ana", "Old name", std::nullopt, sha256Hex(tokenOf('a')), startTime - 100s, startTime - 50s, startTime - 10s}};
    // Written directly, bypassing the registry. The last field is set, which marks the record
    // revoked, as RevokedRecordsAreNeitherAcceptedNorListedButAreRemoved shows.
    SystemPairedDeviceRecordFileStore(folder()).saveRecords(stored);

    const auto snapshot = registry->recordPairing({"ana", "New name", "10.0.0.2"}, tokenOf('n'), startTime);
    // pairedAt keeps startTime - 100s from the revoked record. Name, address and last-seen come
    // from the new pairing.
    EXPECT_EQ(snapshot, (PairedDeviceSnapshot{"ana", "New name", "10.0.0.2", startTime - 100s, startTime}));
    // The old digest was replaced, so the first token no longer matches.
    expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(tokenOf('a'), startTime + 1s); });
    EXPECT_EQ(registry->validateToken(tokenOf('n'), startTime + 1s).deviceName, "New name");
    // Still one record on disk: the identifier was reused, not duplicated.
    EXPECT_EQ(restarted()->loadedSnapshots().size(), 1u);
}

TEST_F(PairedDeviceRegistryTest, PhonesWithoutAnIdentifierAreNamedAfterTheirAddressOrANewUUID) {
    const auto byAddress = registry->recordPairing({std::nullopt, std::nullopt, "192.168.1.20"}, tokenOf('a'), startTime);
    // With no identifier, the address gives the identifier after the prefix "local-", and the name
    // falls back to the fixed default.
    EXPECT_EQ(byAddress.deviceID, "local-192.168.1.20");
    EXPECT_EQ(byAddress.deviceName, "Zephrin iPhone");

    // With neither identifier nor address, each pairing gets "local-" followed by a random UUID.
    const auto first = registry->recordPairing({std::nullopt, "One", std::nullopt}, tokenOf('b'), startTime);
    const auto second = registry->recordPairing({std::nullopt, "Two", std::nullopt}, tokenOf('c'), startTime);
    for (const auto& snapshot : {first, second}) {
        ASSERT_TRUE(snapshot.deviceID.starts_with("local-"));
        // 6 is the length of "local-".
        const std::string uuid = snapshot.deviceID.substr(6);
        EXPECT_TRUE(UUID::parse(uuid).has_value()) << snapshot.deviceID;
        // The UUID part must already be in lowercase form.
        EXPECT_EQ(uuid, UUID::parse(uuid)->lowercaseString());
    }
    EXPECT_NE(first.deviceID, second.deviceID);
    // Two UUID-named records plus the address-named one.
    EXPECT_EQ(registry->cachedSnapshots().size(), 3u);
}

TEST_F(PairedDeviceRegistryTest, RevokedRecordsAreNeitherAcceptedNorListedButAreRemoved) {
    SystemPairedDeviceRecordFileStore(folder()).saveRecords({
        {"ana", "Ana", std::nullopt, sha256Hex(tokenOf('a')), startTime, startTime, startTime},
        {"ben", "Ben", std::nullopt, sha256Hex(tokenOf('b')), startTime, startTime, std::nullopt},
    });
    // The revoked digest is refused even though it matches the token.
    expectPairingError(Code::invalidPairingToken, [&] { registry->validateToken(tokenOf('a'), startTime); });
    EXPECT_EQ(listedIDs(registry->loadedSnapshots()), std::vector<std::string>{"ben"});
    // removeAll also counts and deletes the revoked record. The second call finds nothing and
    // returns 0.
    EXPECT_EQ(registry->removeAll(), 2u);
    EXPECT_EQ(registry->removeAll(), 0u);
}

TEST_F(PairedDeviceRegistryTest, RemovalAndRemoveAllSurviveARestart) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    registry->recordPairing(phone("ben"), tokenOf('b'), startTime);
    EXPECT_TRUE(registry->removeDevice("ana"));
    // Removing an identifier that is already gone returns false rather than throwing.
    EXPECT_FALSE(registry->removeDevice("ana"));

    auto reloaded = restarted();
    expectPairingError(Code::invalidPairingToken, [&] { reloaded->validateToken(tokenOf('a'), startTime); });
    EXPECT_EQ(listedIDs(reloaded->loadedSnapshots()), std::vector<std::string>{"ben"});
    // Only the remaining record is counted.
    EXPECT_EQ(reloaded->removeAll(), 1u);

    reloaded = restarted();
    EXPECT_TRUE(reloaded->loadedSnapshots().empty());
    expectPairingError(Code::invalidPairingToken, [&] { reloaded->validateToken(tokenOf('b'), startTime); });
}

TEST_F(PairedDeviceRegistryTest, AFailedWriteLeavesMemoryAndDiskAgreeing) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    registry->recordPairing(phone("ben"), tokenOf('b'), startTime);
    {
        // While the folder is blocked, every write raises pairingStoreUnavailable. Each change
        // must therefore be applied in memory only after its save succeeds.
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

TEST_F(PairedDeviceRegistryTest, AFailedLastSeenWriteDoesNotFailTheTokenCheck) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    {
        const BlockedFolder blocked(folder());
        // The check still succeeds even though its last-seen write fails. The write failure is not
        // raised to the caller.
        EXPECT_EQ(registry->validateToken(tokenOf('a'), startTime + 5s).deviceID, "ana");
        // The new time is returned and kept in memory although it could not be written.
        EXPECT_EQ(registry->validateToken(tokenOf('a'), startTime + 6s).lastSeenAt, startTime + 6s);
    }
    // Memory keeps the latest unwritten time.
    EXPECT_EQ(registry->cachedSnapshots().at(0).lastSeenAt, startTime + 6s);
    // The time that could not be written goes with the next due write.
    registry->validateToken(tokenOf('a'), startTime + 70s);
    EXPECT_EQ(restarted()->loadedSnapshots().at(0).lastSeenAt, startTime + 70s);
}

TEST_F(PairedDeviceRegistryTest, LastSeenTimesAreWrittenAtMostOnceAMinute) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime);
    const int afterPairing = store->saves;
    struct Step {
        std::chrono::seconds at;
        int writes;  // since the pairing
    };
    // The first check writes; the next write is due a full minute after it, or when the clock went back.
    const Step steps[] = {{10s, 1}, {11s, 1}, {69s, 1}, {70s, 2}, {100s, 2}, {131s, 3}, {50s, 4}, {51s, 4}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        EXPECT_EQ(registry->validateToken(tokenOf('a'), startTime + step.at).lastSeenAt, startTime + step.at);
        EXPECT_EQ(store->saves - afterPairing, step.writes);
    }
    // Disk holds the last written time, 50s, which was also the last check.
    EXPECT_EQ(restarted()->loadedSnapshots().at(0).lastSeenAt, startTime + 50s);
}

TEST_F(PairedDeviceRegistryTest, AStoreThatCannotBeReadIsReportedAndRetriedUntilItCanBeRead) {
    const InfrastructureSupport support = recordingSupport();
    // A plain file store with recording diagnostics, so its events can be inspected.
    PairedDeviceRegistry reader(std::make_shared<SystemPairedDeviceRecordFileStore>(folder(), support), random.source());
    {
        // A file where the folder should be: nothing can be read, and nothing is lost.
        const BlockedFolder blocked(folder());
        // Loading, recording and screening each raise pairingStoreUnavailable while reading fails.
        // The registry stays unloaded, so the next call reads again.
        expectPairingError(Code::pairingStoreUnavailable, [&] { reader.loadedSnapshots(); });
        expectPairingError(Code::pairingStoreUnavailable, [&] { reader.recordPairing(phone("ben"), tokenOf('b'), startTime); });
        expectPairingError(Code::pairingStoreUnavailable, [&] { reader.mayAcceptToken(tokenOf('b')); });
        EXPECT_FALSE(reader.isLoaded());
    }
    // Two failed reads of one cause: one line.
    auto events = support.diagnostics()->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, InfrastructureEventName::keychainOperationFailed);
    EXPECT_EQ(events[0].category, InfrastructureEventCategory::keychain);
    EXPECT_EQ(events[0].fields.at("operation"), "read");
    // Only the folder name and file name are reported, not the full temporary path.
    EXPECT_EQ(events[0].fields.at("path"), "Security/paired-devices.v1.json");

    // Once unblocked, the missing file reads as an empty list and the registry becomes loaded.
    EXPECT_TRUE(reader.loadedSnapshots().empty());
    EXPECT_TRUE(reader.isLoaded());
    EXPECT_FALSE(reader.mayAcceptToken(tokenOf('b')));

    // Blocked again after a successful load: nothing is read again, so only the write fails, and
    // it adds an event of its own.
    const BlockedFolder blocked(folder());
    expectPairingError(Code::pairingStoreUnavailable, [&] { reader.recordPairing(phone("ben"), tokenOf('b'), startTime); });
    events = support.diagnostics()->events();
    ASSERT_EQ(events.size(), 2u);
    // A write event carries the OS error number, the account name, the path and the error's
    // message text.
    EXPECT_EQ(events[1].fields, (std::map<std::string, std::string>{{"operation", "write"},
                                                                    {"osStatus", std::to_string(ENOTDIR)},
                                                                    {"account", "paired-devices.v1"},
                                                                    {"path", "Security/paired-devices.v1.json"},
                                                                    {"reason", std::generic_category().message(ENOTDIR)}}));
}

// While a load is retried, a failure that lasts is one line; another cause, or the same cause after
// a load that succeeded, is a line of its own.
TEST_F(PairedDeviceRegistryTest, TheStoreReportsALastingReadFailureOnce) {
    const InfrastructureSupport support = recordingSupport();
    SystemPairedDeviceRecordFileStore fileStore(folder(), support);
    // Each call must throw pairingStoreUnavailable. The file store reports the failure itself.
    const auto load = [&] { expectPairingError(Code::pairingStoreUnavailable, [&] { fileStore.loadRecords(); }); };
    // Collects the osStatus field of every event so far, one entry per reported line.
    const auto reasons = [&] {
        std::vector<std::string> seen;
        for (const auto& event : support.diagnostics()->events()) seen.push_back(event.fields.at("osStatus"));
        return seen;
    };
    const std::string notAFolder = std::to_string(ENOTDIR);
    const std::string aFolder = std::to_string(EISDIR);
    {
        const BlockedFolder blocked(folder());
        // Two reads that fail for the same cause produce a single event.
        load();
        load();
    }
    EXPECT_EQ(reasons(), std::vector<std::string>{notAFolder});
    // A folder where the file should be: a read error for root too.
    fs::create_directories(fileStore.fileURL());
    load();
    load();
    EXPECT_EQ(reasons(), (std::vector<std::string>{notAFolder, aFolder}));
    fs::remove(fileStore.fileURL());
    // This load succeeds and clears the memory of the last failure, so the same EISDIR cause
    // afterwards is reported again.
    EXPECT_TRUE(fileStore.loadRecords().empty());
    fs::create_directories(fileStore.fileURL());
    load();
    EXPECT_EQ(reasons(), (std::vector<std::string>{notAFolder, aFolder, aFolder}));
}

TEST_F(PairedDeviceRegistryTest, ACorruptListIsSetAsideAndPhonesPairAgain) {
    // What a crash, a full disk or a stray editor can leave: the old list is kept aside, never used.
    const std::string valid = encodePairedDeviceRecords(
        {{"ana", "Ana", std::nullopt, sha256Hex(tokenOf('a')), startTime, startTime, std::nullopt},
         {"ben", "Ben", std::nullopt, sha256Hex(tokenOf('b')), startTime, startTime, std::nullopt}});
    struct Fixture {
        std::string name;
        std::string contents;
    };
    // Six kinds of unusable contents, from an empty file to a record without its digest. Each must
    // be treated as corrupt rather than as an empty list.
    const std::vector<Fixture> fixtures{
        {"empty", ""},
        {"garbage", "\x7f" "ELF\x02\x01 not a list at all"},
        {"half written", valid.substr(0, valid.size() / 2)},
        {"zero-filled", std::string(512, '\0')},
        {"an object instead of a list", R"({"deviceID":"ana"})"},
        {"a record without its digest", R"([{"deviceID":"ana","deviceName":"Ana","pairedAt":0,"lastSeenAt":0}])"},
    };
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        // A fresh scratch folder per case, so one case's set-aside file cannot affect the next.
        const testing::TemporaryDirectory scratch;
        const fs::path securityFolder = scratch.path() / "Security";
        scratch.write("Security/paired-devices.v1.json", fixture.contents);
        const InfrastructureSupport support = recordingSupport();
        PairedDeviceRegistry reader(std::make_shared<SystemPairedDeviceRecordFileStore>(securityFolder, support), random.source());

        // A corrupt list loads as empty once it has been moved aside.
        EXPECT_TRUE(reader.loadedSnapshots().empty());
        EXPECT_FALSE(reader.mayAcceptToken(tokenOf('a'))) << "nobody gets in with a token of the corrupt list";
        // The bytes are kept verbatim under the .unreadable suffix, and the original path is left
        // empty.
        EXPECT_EQ(testing::readFile(securityFolder / "paired-devices.v1.json.unreadable"), fixture.contents);
        EXPECT_FALSE(fs::exists(securityFolder / "paired-devices.v1.json"));
        const auto events = support.diagnostics()->events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].fields.at("operation"), "decode");
        EXPECT_EQ(events[0].fields.at("path"), "Security/paired-devices.v1.json");
        EXPECT_EQ(events[0].fields.at("setAside"), "paired-devices.v1.json.unreadable");

        // Pairing again writes a new list holding only this record.
        reader.recordPairing(phone("ana"), tokenOf('n'), startTime);
        EXPECT_EQ(reader.validateToken(tokenOf('n'), startTime + 1s).deviceID, "ana");
        EXPECT_EQ(SystemPairedDeviceRecordFileStore(securityFolder).loadRecords().size(), 1u);
    }
}

TEST_F(PairedDeviceRegistryTest, ACorruptListThatCannotBeSetAsideIsKeptAndRefused) {
    directory.write("Security/paired-devices.v1.json", "garbage");
    // A folder with something in it stands where the list would be moved.
    directory.write("Security/paired-devices.v1.json.unreadable/earlier", "x");
    const InfrastructureSupport support = recordingSupport();
    PairedDeviceRegistry reader(std::make_shared<SystemPairedDeviceRecordFileStore>(folder(), support), random.source());
    // The file cannot be moved aside, so the load fails and the registry remains unloaded.
    expectPairingError(Code::pairingStoreUnavailable, [&] { reader.loadedSnapshots(); });
    EXPECT_FALSE(reader.isLoaded());
    // The corrupt list stays untouched at its original path.
    EXPECT_EQ(testing::readFile(folder() / "paired-devices.v1.json"), "garbage");
    const auto events = support.diagnostics()->events();
    ASSERT_EQ(events.size(), 1u);
    // The single event marks the failed move with setAside starting with "failed: ".
    EXPECT_TRUE(events[0].fields.at("setAside").starts_with("failed: ")) << events[0].fields.at("setAside");
}

TEST_F(PairedDeviceRegistryTest, MalformedTokensAndAFailingRandomSourceRecordNothing) {
    // Recording refuses a token with a leading space, unlike validation, which trims. This refusal
    // is raised as pairingStoreUnavailable, before any read.
    expectPairingError(Code::pairingStoreUnavailable, [&] { registry->recordPairing(phone("ana"), " " + tokenOf('a'), startTime); });
    EXPECT_EQ(store->loads, 0);
    // With no identifier and no address, a UUID is required, so the failing random source makes
    // this pairing fail.
    random.failing = true;
    expectPairingError(Code::pairingStoreUnavailable,
                       [&] { registry->recordPairing({std::nullopt, "One", std::nullopt}, tokenOf('a'), startTime); });
    EXPECT_TRUE(registry->loadedSnapshots().empty());
    // Nothing was written: the file was never created.
    EXPECT_FALSE(fs::exists(store->fileURL()));
}

TEST_F(PairedDeviceRegistryTest, ListsTheMostRecentlySeenPhoneFirst) {
    registry->recordPairing(phone("ana"), tokenOf('a'), startTime + 3s);
    registry->recordPairing(phone("ben"), tokenOf('b'), startTime + 1s);
    registry->recordPairing(phone("cai"), tokenOf('c'), startTime + 2s);
    // Ordered by last-seen time, newest first: 3s, then 2s, then 1s.
    EXPECT_EQ(listedIDs(registry->cachedSnapshots()), (std::vector<std::string>{"ana", "cai", "ben"}));
    registry->validateToken(tokenOf('b'), startTime + 9s);
    // Checking ben at 9s moves it to the front.
    EXPECT_EQ(listedIDs(registry->cachedSnapshots()), (std::vector<std::string>{"ben", "ana", "cai"}));
}

} // namespace
} // namespace zephrin
