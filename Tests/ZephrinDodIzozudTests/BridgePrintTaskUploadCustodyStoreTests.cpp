/*
 * Tests the store that keeps each uploaded print unit, a PDF plus its JSON record, in a folder of
 * its own under the jobs folder. The fixture builds stores on a temporary folder with a test
 * clock, a 4096-byte unit limit and a recording diagnostics sink. A second store from makeStore()
 * reads the same folder afresh, as after a restart. Tests cover publishing and the record's JSON
 * layout, republishing the same upload, checking bytes against metadata, lookups by both
 * references with identity checks, expiry, the clean-up that follows the durable job record
 * written beside a unit, and failed writes.
 */
#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePrintTaskUploadCustodyStore.hpp"
#include "DurableJobTestSupport.hpp"
#include "RecordingInfrastructureSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <span>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
namespace contract = AppHelperPrintSubmissionContract;
using testing::TemporaryDirectory;
using testing::TestClock;
using Store = BridgePrintTaskUploadCustodyStore;
using StoreError = BridgePrintTaskUploadCustodyStore::StoreError;
using Record = BridgePrintTaskUploadRecord;
using namespace std::chrono_literals;

// Kept small so tests can cross the limit by one byte cheaply.
constexpr std::int64_t unitLimit = 4096;

// A small PDF of exactly size bytes (at least 16).
std::string pdfOfSize(std::size_t size, char filler = 'x') {
    std::string bytes = "%PDF-1.7\n%";
    // Pads after the 10-byte header. Two fillers give PDFs of equal size but different digests,
    // which the identity-mismatch test needs.
    bytes.resize(size, filler);
    return bytes;
}

// Every identity field is fixed except the unit, so two units differ only in unit ID and
// idempotency key.
contract::UnitIdentity identity(const std::string& unit) { return {"op-1", "sub-1", "attempt-1", unit, "idem-" + unit}; }

contract::UploadUnitMetadata metadataFor(const std::string& bytes, const std::string& unit = "unit-1") {
    contract::UploadUnitMetadata metadata;
    metadata.schemaVersion = 1;
    metadata.identity = identity(unit);
    // Digest and byte count are taken from the bytes themselves, so metadata and bytes agree
    // unless a test edits one of them.
    metadata.artifactDigest = sha256Hex(bytes);
    metadata.artifactByteCount = static_cast<std::int64_t>(bytes.size());
    metadata.mediaType = "application/pdf";
    metadata.ticket = {"Office/Photo", "iso_a4_210x297mm", "photo", "high", "color", 2, "portrait", true, {}};
    return metadata;
}

// The error code that call throws; none when it returns.
template <class Call>
std::optional<StoreError::Code> storeErrorOf(Call&& call) {
    try {
        // Exceptions other than StoreError propagate and fail the test.
        call();
    } catch (const StoreError& error) {
        return error.code();
    }
    return std::nullopt;
}

class BridgePrintTaskUploadCustodyStoreTest : public ::testing::Test {
protected:
    fs::path uploads() const { return directory.path() / "jobs" / "print-task-uploads"; }

    std::unique_ptr<Store> makeStore() {
        // Every store shares the fixture's clock and diagnostics, so a second store sees the same
        // time and logs into the same recorder.
        return std::make_unique<Store>([this] { return uploads(); }, unitLimit, Store::defaultTimeToLive, clock.function(),
                                       systemRandomSource(), diagnostics.support);
    }

    // Returns zero when the upload folder was never created, as after a refused publish.
    std::size_t unitFolders() const {
        std::size_t count = 0;
        if (fs::exists(uploads()))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(uploads())) ++count;
        return count;
    }

    // Writes the durable job record of a submitted unit into its folder, in state.
    void writeDurableJob(const Record& unit, BridgeDurablePrintJobRecord::State state) {
        // The durable job store is rooted one level above the uploads. Its record is keyed by the
        // unit's helper job ID and placed in the unit's own folder.
        BridgeDurablePrintJobStore jobs([this] { return directory.path() / "jobs"; }, clock.function());
        jobs.createIfAbsent(unit.helperJobID, [&](auto now) {
            BridgeDurablePrintJobRecord record = testing::acceptedRecord(unit.helperJobID, unit.directoryPath, now);
            record.state = state;
            return record;
        });
    }

    TemporaryDirectory directory;
    TestClock clock;
    RecordingInfrastructureSupport diagnostics;
    // Declared last, so the directory, clock and diagnostics that makeStore() uses already exist.
    std::unique_ptr<Store> store = makeStore();
};

TEST_F(BridgePrintTaskUploadCustodyStoreTest, PublishesAUnitWithItsRecordInAFolderOfItsOwn) {
    const std::string bytes = pdfOfSize(100);
    const Record record = store->publish(metadataFor(bytes), bytes);

    // Both references are a prefix plus a lower-case version-4 UUID, so the version nibble is 4
    // and the variant nibble is 8 to b.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(record.uploadReference.substr(4), uuid)) << record.uploadReference;
    EXPECT_TRUE(record.uploadReference.starts_with("ptu_"));
    EXPECT_TRUE(std::regex_match(record.helperJobID.substr(4), uuid)) << record.helperJobID;
    EXPECT_TRUE(record.helperJobID.starts_with("ptj_"));
    EXPECT_EQ(record.directoryPath, (uploads() / record.uploadReference).string());
    EXPECT_EQ(record.filePath, (uploads() / record.uploadReference / "unit.pdf").string());
    EXPECT_EQ(record.createdAt, clock.now());
    // A published unit lives 86400 s from its creation.
    EXPECT_EQ(record.expiresAt, clock.now() + 86400s);
    EXPECT_EQ(record.state, Record::State::published);
    EXPECT_EQ(testing::readFile(record.filePath), bytes);

    const std::string text = testing::readFile(fs::path(record.directoryPath) / "upload-record.json");
    // The pieces must appear in this order, which checks that keys are sorted, that slashes are
    // escaped as "\/", and that nested metadata and identity are written in full.
    const std::vector<std::string> keysInOrder = {
        R"({"createdAt":"2026-03-01T08:00:00Z","directoryPath":")", R"(","expiresAt":"2026-03-02T08:00:00Z","filePath":")",
        R"(","helperJobID":")", R"(","metadata":{"artifactByteCount":100,"artifactDigest":")",
        R"(","identity":{"attemptID":"attempt-1","executionUnitID":"unit-1","idempotencyKey":"idem-unit-1","operationID":"op-1","submissionID":"sub-1"},"mediaType":"application\/pdf","schemaVersion":1,"ticket":{)",
        R"("queueReference":"Office\/Photo")", R"(},"schemaVersion":1,"state":"published","uploadReference":")"};
    std::size_t position = 0;
    for (const std::string& piece : keysInOrder) {
        SCOPED_TRACE(piece);
        const std::size_t found = text.find(piece, position);
        ASSERT_NE(found, std::string::npos) << text;
        position = found + piece.size();
    }
    // No spaces anywhere means compact output.
    EXPECT_EQ(text.find(' '), std::string::npos);
    // A fresh store reads the record back equal to the one publish returned.
    EXPECT_EQ(makeStore()->record(record.uploadReference, identity("unit-1")), record);
}

TEST_F(BridgePrintTaskUploadCustodyStoreTest, TheSameUploadTwiceIsOneUnitAlsoAfterARestart) {
    const std::string bytes = pdfOfSize(64);
    const Record first = store->publish(metadataFor(bytes), bytes);
    clock.advance(10s);
    // Republishing 10 s later returns the first record unchanged, including its creation time, and
    // so does a fresh store.
    EXPECT_EQ(store->publish(metadataFor(bytes), bytes), first);
    EXPECT_EQ(makeStore()->publish(metadataFor(bytes), bytes), first);
    EXPECT_EQ(unitFolders(), 1u);
}

TEST_F(BridgePrintTaskUploadCustodyStoreTest, RefusesBytesThatDoNotMatchTheirMetadataAndStoresNothing) {
    const std::string bytes = pdfOfSize(200);
    struct Case {
        const char* name;
        std::string data;
        contract::UploadUnitMetadata metadata;
    };
    contract::UploadUnitMetadata longer = metadataFor(bytes);
    const std::string oneMore = bytes + "x";
    contract::UploadUnitMetadata otherDigest = metadataFor(bytes);
    otherDigest.artifactDigest = sha256Hex("another document");
    // 4097 bytes, one over the limit.
    const std::string overLimit = pdfOfSize(unitLimit + 1);
    std::string noHyphen = bytes;
    // Index 4 is the hyphen of "%PDF-", so the header check needs the hyphen and not just "%PDF".
    noHyphen[4] = '1';
    const std::vector<Case> cases = {
        {"one byte longer than its metadata says", oneMore, longer},
        {"one byte over the limit", overLimit, metadataFor(overLimit)},
        {"%PDF without the hyphen", noHyphen, metadataFor(noHyphen)},
        {"another digest", bytes, otherDigest},
        {"not a PDF at all", std::string(200, 'j'), metadataFor(std::string(200, 'j'))},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(storeErrorOf([&] { store->publish(test.metadata, test.data); }), StoreError::Code::invalidUpload);
    }
    contract::UploadUnitMetadata badMetadata = metadataFor(bytes);
    badMetadata.mediaType = "image/jpeg";
    // A media type other than PDF fails the contract check and throws ContractError instead of a
    // StoreError.
    EXPECT_THROW(store->publish(badMetadata, bytes), contract::ContractError);
    // None of the refused uploads left a folder behind.
    EXPECT_EQ(unitFolders(), 0u);
}

TEST_F(BridgePrintTaskUploadCustodyStoreTest, AcceptsAUnitOfExactlyTheLimitAndAnUpperCaseDigest) {
    const std::string bytes = pdfOfSize(unitLimit);
    contract::UploadUnitMetadata metadata = metadataFor(bytes);
    metadata.artifactDigest = asciiUppercased(metadata.artifactDigest);
    // A unit of exactly the limit is accepted. The digest is compared regardless of case, and the
    // stored metadata keeps the upper-case form it was given.
    const Record record = store->publish(metadata, bytes);
    EXPECT_EQ(record.metadata, metadata);
    // A very large budget is capped at 67108864 bytes, while a small one passes through unchanged.
    EXPECT_EQ(Store::maximumUnitBytesFor(1LL << 40), 67108864);
    EXPECT_EQ(Store::maximumUnitBytesFor(1000), 1000);
}

TEST(BridgePrintTaskUploadCustodyStoreFolderTest, UnitsLiveInTheJobsFolderOfTheServiceDataFolder) {
    ServiceDirectories directories{"/home/ana/.local/share/ZephrinDodIzozud", "/home/ana/.local/state/ZephrinDodIzozud"};
    EXPECT_EQ(BridgeDurablePrintJobStore::defaultRootDirectory(directories), "/home/ana/.local/share/ZephrinDodIzozud/jobs");
    // Both folders sit under the data folder, not the state folder, and uploads sit inside the
    // durable job folder.
    EXPECT_EQ(Store::defaultRootDirectory(directories), "/home/ana/.local/share/ZephrinDodIzozud/jobs/print-task-uploads");
}

TEST_F(BridgePrintTaskUploadCustodyStoreTest, ARepeatedIdentityWithAnotherDocumentIsRefused) {
    const std::string bytes = pdfOfSize(80);
    const Record first = store->publish(metadataFor(bytes), bytes);
    const std::string other = pdfOfSize(80, 'y');
    // The same identity with different bytes of equal size is refused, and the first unit's file
    // is left as it was.
    EXPECT_EQ(storeErrorOf([&] { store->publish(metadataFor(other), other); }), StoreError::Code::identityMismatch);
    EXPECT_EQ(testing::readFile(first.filePath), bytes);
    EXPECT_EQ(unitFolders(), 1u);
}

TEST_F(BridgePrintTaskUploadCustodyStoreTest, LooksUpUnitsByBothReferencesAndChecksTheIdentity) {
    const std::string bytes = pdfOfSize(90);
    const Record unit = store->publish(metadataFor(bytes), bytes);
    const std::string otherBytes = pdfOfSize(91);
    const Record other = store->publish(metadataFor(otherBytes, "unit-2"), otherBytes);

    EXPECT_EQ(store->record(unit.uploadReference, identity("unit-1")), unit);
    EXPECT_EQ(store->recordForRemoteReference(unit.helperJobID, identity("unit-1")), unit);
    contract::UnitIdentity differentAttempt = identity("unit-1");
    differentAttempt.attemptID = "attempt-2";
    // Any differing identity field, here the attempt, is refused.
    EXPECT_EQ(storeErrorOf([&] { store->record(unit.uploadReference, differentAttempt); }), StoreError::Code::identityMismatch);
    EXPECT_EQ(storeErrorOf([&] { store->recordForRemoteReference(other.helperJobID, identity("unit-1")); }),
              StoreError::Code::identityMismatch);
    // An unknown reference reports expired, not a separate not-found code.
    EXPECT_EQ(storeErrorOf([&] { store->record("ptu_unknown", identity("unit-1")); }), StoreError::Code::expired);
    // An upload reference passed where a helper job ID is expected is unknown, so the two kinds of
    // reference never resolve to each other.
    EXPECT_EQ(storeErrorOf([&] { store->recordForRemoteReference(unit.uploadReference, identity("unit-1")); }),
              StoreError::Code::expired);
    EXPECT_EQ(storeErrorOf([&] { store->markSubmitted("ptu_unknown"); }), StoreError::Code::expired);
}

TEST_F(BridgePrintTaskUploadCustodyStoreTest, APublishedUnitExpiresAfterItsTimeToLive) {
    const std::string bytes = pdfOfSize(70);
    const Record unit = store->publish(metadataFor(bytes), bytes);
    // At 86399 s the unit is still there. At 86400 s it has expired and its folder is removed.
    clock.advance(86399s);
    EXPECT_EQ(store->record(unit.uploadReference, identity("unit-1")), unit);
    clock.advance(1s);
    EXPECT_EQ(storeErrorOf([&] { store->record(unit.uploadReference, identity("unit-1")); }), StoreError::Code::expired);
    EXPECT_FALSE(fs::exists(unit.directoryPath));

    // Publishing again after expiry makes a new unit with new references and a new expiry.
    const Record again = store->publish(metadataFor(bytes), bytes);
    EXPECT_NE(again.uploadReference, unit.uploadReference);
    EXPECT_NE(again.helperJobID, unit.helperJobID);
    EXPECT_EQ(again.expiresAt, clock.now() + 86400s);
}

TEST_F(BridgePrintTaskUploadCustodyStoreTest, ASubmittedUnitStaysWhileItsJobRunsAfterADayAndARestart) {
    const std::string bytes = pdfOfSize(60);
    const Record unit = store->publish(metadataFor(bytes), bytes);
    const Record submitted = store->markSubmitted(unit.uploadReference);
    EXPECT_EQ(submitted.state, Record::State::submitted);
    writeDurableJob(unit, BridgeDurablePrintJobRecord::State::accepted);

    // Two days and a restart later, the submitted unit with an accepted job is still found by both
    // references and keeps its PDF.
    clock.advance(2 * 86400s);
    auto restarted = makeStore();
    EXPECT_EQ(restarted->recordForRemoteReference(unit.helperJobID, identity("unit-1")), submitted);
    EXPECT_EQ(restarted->record(unit.uploadReference, identity("unit-1")), submitted);
    EXPECT_TRUE(fs::exists(unit.filePath));
}

// Once a submitted unit's time to live has passed, what its folder no longer needs goes: its pages
// once CUPS holds the job (CUPS has its own copy), the whole folder only once the job is over. A job
// CUPS still holds, which may yet print or be cancelled, stays known after a restart. The unit itself
// stays known in the process whatever goes from disk. A unit still published whose job was stored
// (its submit could not mark it submitted) is kept by the same rule; only one without a job expires.
TEST_F(BridgePrintTaskUploadCustodyStoreTest, AUnitWithAJobLosesItsPagesOnceCUPSHoldsItsJobAndItsFolderOnlyOnceItsJobIsOver) {
    using State = BridgeDurablePrintJobRecord::State;
    // everything keeps the PDF and both records, records keeps only the record files, and nothing
    // leaves no folder.
    enum class Kept { everything, records, nothing };
    struct Case {
        std::string name;
        bool submitted;
        std::optional<State> jobState;
        Kept kept;
    };
    std::vector<Case> cases;
    // Six job states for each unit state give twelve cases, and two more cases with no job record
    // make fourteen.
    for (const bool submitted : {true, false}) {
        const std::string unitState = submitted ? "submitted " : "published ";
        for (const Case& test : std::initializer_list<Case>{
                 {"accepted", submitted, State::accepted, Kept::everything},  {"submitting", submitted, State::submitting, Kept::everything},
                 {"spooled", submitted, State::spooled, Kept::records},        {"completed", submitted, State::completed, Kept::nothing},
                 {"failed", submitted, State::failed, Kept::nothing},          {"canceled", submitted, State::canceled, Kept::nothing},
             })
            cases.push_back({unitState + test.name, test.submitted, test.jobState, test.kept});
    }
    cases.push_back({"submitted without a job record", true, std::nullopt, Kept::everything});
    cases.push_back({"published without a job record", false, std::nullopt, Kept::nothing});

    std::vector<Record> units;
    for (const Case& test : cases) {
        // Sizes differ per unit so no two digests match, and the case name doubles as the unit ID.
        const std::string bytes = pdfOfSize(50 + units.size());
        const Record unit = store->publish(metadataFor(bytes, test.name), bytes);
        if (test.submitted) store->markSubmitted(unit.uploadReference);
        if (test.jobState) writeDurableJob(unit, *test.jobState);
        units.push_back(unit);
    }
    const auto lookUpTheFirst = [&] { store->record(units.front().uploadReference, identity(cases.front().name)); };
    // The first unit keeps everything in every outcome, so looking it up just before and at the
    // time to live leaves it intact. The file checks that follow show what went from the other
    // units.
    clock.advance(86399s);
    lookUpTheFirst();
    for (const Record& unit : units) EXPECT_TRUE(fs::exists(unit.filePath));

    clock.advance(1s);
    lookUpTheFirst();
    const auto restarted = makeStore();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        SCOPED_TRACE(test.name);
        const Record& unit = units[index];
        EXPECT_EQ(fs::exists(unit.filePath), test.kept == Kept::everything);
        EXPECT_EQ(fs::exists(fs::path(unit.directoryPath) / Store::recordFileName), test.kept != Kept::nothing);
        EXPECT_EQ(fs::exists(fs::path(unit.directoryPath) / BridgeDurablePrintJobStore::recordFileName),
                  test.kept != Kept::nothing && test.jobState);
        // Only a unit still published with no job record expires. Every other unit stays known,
        // even without its PDF.
        const bool expired = !test.submitted && !test.jobState;
        for (Store* held : {store.get(), restarted.get()}) {
            // A restarted store cannot know a unit whose folder is gone, so that pairing is
            // skipped.
            if (held == restarted.get() && test.kept == Kept::nothing) continue;
            const std::optional<StoreError::Code> lookup = expired ? std::optional(StoreError::Code::expired) : std::nullopt;
            EXPECT_EQ(storeErrorOf([&] { held->recordForRemoteReference(unit.helperJobID, identity(test.name)); }), lookup);
            EXPECT_EQ(storeErrorOf([&] { held->record(unit.uploadReference, identity(test.name)); }), lookup);
        }
    }
}

// The clean-up removes the PDF in the unit's own folder, never a file that the record names elsewhere.
TEST_F(BridgePrintTaskUploadCustodyStoreTest, TheCleanUpRemovesOnlyThePDFInTheUnitsOwnFolder) {
    const std::string bytes = pdfOfSize(64);
    const Record unit = store->publish(metadataFor(bytes), bytes);
    store->markSubmitted(unit.uploadReference);
    writeDurableJob(unit, BridgeDurablePrintJobRecord::State::spooled);
    const fs::path elsewhere = directory.path() / "keep.pdf";
    // The outside copy has the same bytes, so only its location tells the two files apart.
    writeFileAtomically(elsewhere, bytes, 0600);
    nlohmann::json edited = nlohmann::json::parse(testing::readFile(fs::path(unit.directoryPath) / Store::recordFileName));
    edited["filePath"] = elsewhere.string();
    // The record now names the outside file as the unit's PDF.
    writeFileAtomically(fs::path(unit.directoryPath) / Store::recordFileName, edited.dump(), 0600);

    clock.advance(86400s);
    makeStore()->record(unit.uploadReference, identity("unit-1"));
    // After the time to live, with a spooled job, the PDF in the unit's folder is removed while
    // the file the record names is kept.
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_FALSE(fs::exists(unit.filePath));
}

TEST_F(BridgePrintTaskUploadCustodyStoreTest, UnreadableRecordsAreSkippedWithADiagnosticAndLeftOnDisk) {
    const std::string bytes = pdfOfSize(75);
    const Record good = store->publish(metadataFor(bytes), bytes);
    const std::string goodText = testing::readFile(fs::path(good.directoryPath) / "upload-record.json");
    std::string moved = goodText;
    const std::string folder = good.directoryPath;
    std::string escaped;
    // The JSON escapes each '/' as "\/", so the folder path has to be escaped the same way to be
    // found in the text.
    for (char c : folder) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    moved.replace(moved.find(escaped), escaped.size(), "\\/tmp\\/elsewhere");

    // The bad records are: cut short, an unknown state, schema version 2, and a copy whose
    // recorded folder differs from where it lies.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"ptu_truncated", goodText.substr(0, 40)},
        {"ptu_state", std::regex_replace(goodText, std::regex("\"published\""), "\"lost\"")},
        {"ptu_schema", std::regex_replace(goodText, std::regex("\"schemaVersion\":1,\"state\""), "\"schemaVersion\":2,\"state\"")},
        {good.uploadReference + "-copy", moved},
    };
    for (const auto& [name, text] : bad) directory.write(fs::path("jobs/print-task-uploads") / name / "upload-record.json", text);

    auto restarted = makeStore();
    EXPECT_EQ(restarted->record(good.uploadReference, identity("unit-1")), good);
    // One diagnostic per bad record, while the good record still reads back.
    EXPECT_EQ(diagnostics.events().size(), bad.size());
    for (const auto& [name, text] : bad) {
        SCOPED_TRACE(name);
        // Skipped records are left byte for byte as they were.
        EXPECT_EQ(testing::readFile(uploads() / name / "upload-record.json"), text);
    }
}

TEST_F(BridgePrintTaskUploadCustodyStoreTest, AFailedWriteLeavesNoUnitBehind) {
    // A counting random source makes the next folder's name known, so its record file can be blocked.
    std::uint8_t next = 0;
    Store counted([this] { return uploads(); }, unitLimit, Store::defaultTimeToLive, clock.function(),
                  [&next](std::span<std::uint8_t> bytes) {
                      // Each drawn byte is the next counter value, so the draws are predictable.
                      for (std::uint8_t& byte : bytes) byte = next++;
                  });
    next = 0;
    // Resetting the counter before and after computing the reference gives the same UUID the store
    // draws for its first folder.
    const std::string reference = "ptu_" + UUID::random([&next](std::span<std::uint8_t> bytes) {
                                      for (std::uint8_t& byte : bytes) byte = next++;
                                  }).lowercaseString();
    next = 0;
    // A directory where the record file should go makes the atomic write fail.
    fs::create_directories(uploads() / reference / "upload-record.json" / "occupied");

    const std::string bytes = pdfOfSize(66);
    EXPECT_THROW(counted.publish(metadataFor(bytes), bytes), AtomicFileError);
    // The whole unit folder is gone afterwards, including the blocking directory created above.
    EXPECT_FALSE(fs::exists(uploads() / reference));
    EXPECT_EQ(storeErrorOf([&] { counted.record(reference, identity("unit-1")); }), StoreError::Code::expired);

    // The root is resolved through the closure, so writing a file at its parent after construction
    // still blocks the publish.
    Store blocked([this] { return directory.path() / "file" / "uploads"; }, unitLimit, Store::defaultTimeToLive, clock.function());
    directory.write("file", "not a folder");
    EXPECT_THROW(blocked.publish(metadataFor(bytes), bytes), AtomicFileError);
}

} // namespace
} // namespace zephrin
