/*
 * Tests BridgeDurablePrintJobStore, which keeps one compact JSON record per print job in that
 * job's staging folder under a jobs directory, plus an in-memory copy. Each test builds stores
 * over a temporary directory with a controllable clock and recorded diagnostics; a second store
 * over the same folder stands for a restart and shows what reached the disk. The tests pin the
 * state operations' table, the rule that an operation changing nothing writes nothing, the
 * idempotent create, the lookups and resumable ordering, and how unreadable or missing files are
 * handled. They also show that a failed write throws and leaves the in-memory record as it was.
 */
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"
#include "DurableJobTestSupport.hpp"
#include "RecordingInfrastructureSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;
using testing::TestClock;
using Record = BridgeDurablePrintJobRecord;
using State = BridgeDurablePrintJobRecord::State;
using namespace std::chrono_literals;

// Every makeStore call gives an independent store over the same jobs folder, so a fresh store
// reads only what earlier stores wrote to disk.
class BridgeDurablePrintJobStoreTest : public ::testing::Test {
protected:
    // The store is given this as a function, so it asks for the jobs folder rather than being
    // handed a fixed path.
    fs::path jobs() const { return directory.path() / "data" / "jobs"; }
    // The folder name comes from the argument, not from the record, so jobFolder("a1") can hold
    // the record of "helper-00000000000000a1".
    fs::path jobFolder(const std::string& id) const { return jobs() / ("job-" + id); }

    std::unique_ptr<BridgeDurablePrintJobStore> makeStore() {
        // The store takes the jobs folder function, the test clock's reading function and the
        // recorder of diagnostic events.
        return std::make_unique<BridgeDurablePrintJobStore>([this] { return jobs(); }, clock.function(), diagnostics.support);
    }

    // Accepts the typical job under id in its own job folder.
    Record accept(BridgeDurablePrintJobStore& store, const std::string& id) {
        // The maker gets the time from the store's clock and is only called when no record exists
        // for id.
        return store.createIfAbsent(id, [this, &id](auto now) { return testing::acceptedRecord(id, jobFolder(id), now); });
    }

    std::string recordFileText(const std::string& id) const {
        // Raw bytes of the record file, used to compare exact text or to prove that a file was
        // left untouched.
        return testing::readFile(jobFolder(id) / BridgeDurablePrintJobStore::recordFileName);
    }

    TemporaryDirectory directory;
    TestClock clock;
    RecordingInfrastructureSupport diagnostics;
};

// The record file is JSON with keys in alphabetical order, no spaces, and every '/' escaped as
// "\/", in values and paths alike.
TEST_F(BridgeDurablePrintJobStoreTest, WritesTheRecordAsCompactSortedJSONAndReadsItBackAfterARestart) {
    auto store = makeStore();
    Record record = testing::acceptedRecord("helper-00000000000000a1", "/var/jobs/job-a1", clock.now());
    record.cupsJobID = "17";
    record.failureMessage = "a/b";
    // The record file is written into the record's own staging folder, here jobFolder("a1"), so
    // this overrides where the file lands.
    record.stagingDirectoryPath = jobFolder("a1").string();
    record.documents = {{0, "/var/jobs/job-a1/page-0.jpg", "image/jpeg"}};
    const Record created = store->createIfAbsent("helper-00000000000000a1", [&record](auto) { return record; });
    EXPECT_EQ(created, record);

    const std::string folder = jobFolder("a1").string();
    std::string escapedFolder;
    // Builds the escaped form of the temporary path, for example "/tmp/x" becomes "\/tmp\/x", to
    // splice into the expected text.
    for (char c : folder) escapedFolder += c == '/' ? std::string("\\/") : std::string(1, c);
    EXPECT_EQ(recordFileText("a1"),
              R"({"configVersion":"cfg-7","copies":2,"createdAt":"2026-03-01T08:00:00Z","cupsJobID":"17",)"
              R"("documents":[{"documentFormat":"image\/jpeg","filePath":"\/var\/jobs\/job-a1\/page-0.jpg","pageIndex":0}],)"
              R"("failureMessage":"a\/b","helperJobID":"helper-00000000000000a1","jobName":"Holiday [ZR-0000000000a1]",)"
              R"("options":{"media":"iso_a4_210x297mm","print-quality":"5"},"paperSize":"A4","paperType":"photo",)"
              R"("payloadBytes":2048,"payloadFingerprint":"sha256:payload","photoCount":2,"printQuality":"high",)"
              R"("queueName":"Office_Photo","requestedTicketHash":"sha256:requested","resolvedTicketHash":"sha256:resolved",)"
              R"("schemaVersion":1,"stagingDirectoryPath":")" + escapedFolder +
                  R"(","state":"accepted","submissionID":"submission-helper-00000000000000a1",)"
                  R"("updatedAt":"2026-03-01T08:00:00Z","usesBorderlessMedia":true,"validationID":"validation-1"})");

    // A fresh store parses the file back into an equal record, so every field makes the round
    // trip.
    EXPECT_EQ(makeStore()->record("helper-00000000000000a1"), record);
}

// An absent optional value is written with no key at all, never as null, and reads back absent.
TEST_F(BridgeDurablePrintJobStoreTest, AbsentOptionalFieldsHaveNoKeyAndReadBackAbsent) {
    auto store = makeStore();
    const Record created = store->createIfAbsent("helper-00000000000000b2", [this](auto now) {
        Record record = testing::acceptedRecord("helper-00000000000000b2", jobFolder("b2"), now);
        // acceptedRecord already leaves cupsJobID and failureMessage absent, as the loop below
        // checks; this makes all three optionals absent.
        record.configVersion.reset();
        return record;
    });
    const std::string text = recordFileText("b2");
    for (const char* key : {"configVersion", "cupsJobID", "failureMessage"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(text.find(key), std::string::npos);
    }
    EXPECT_EQ(text.find("null"), std::string::npos);
    const auto reread = makeStore()->record("helper-00000000000000b2");
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, created);
    EXPECT_FALSE(reread->configVersion);
}

TEST_F(BridgeDurablePrintJobStoreTest, StateOperationsFollowTheStateTableAndCanceledStaysFinal) {
    using Operation = std::function<std::optional<Record>(BridgeDurablePrintJobStore&, const std::string&)>;
    // Each operation wraps one store method with fixed arguments, so the expected columns can name
    // "42" and "CUPS refused".
    const Operation submitting = [](auto& store, const auto& id) { return store.markSubmitting(id); };
    const Operation spooled = [](auto& store, const auto& id) { return store.markSpooled(id, "42"); };
    const Operation failed = [](auto& store, const auto& id) { return store.markFailed(id, "CUPS refused"); };
    const Operation completed = [](auto& store, const auto& id) { return store.markCompleted(id); };
    const Operation canceled = [](auto& store, const auto& id) { return store.markCanceled(id); };

    // from and the two optionals seed the record on disk; the expected fields describe the answer;
    // written says whether the operation must change the file.
    struct Case {
        const char* name;
        State from;
        std::optional<std::string> cupsJobID;
        std::optional<std::string> failureMessage;
        Operation operation;
        State to;
        std::optional<std::string> expectedCupsJobID;
        std::optional<std::string> expectedFailureMessage;
        bool written;
    };
    const std::optional<std::string> none;
    // The rows show that submitting and spooled drop an earlier failure text, failed and canceled
    // keep the CUPS job, and completed keeps the failure text. The store only guards end states:
    // canceled refuses every later operation, completed and failed refuse a cancel, and a repeat
    // with equal values is no write.
    const std::vector<Case> cases = {
        {"accepted to submitting", State::accepted, none, none, submitting, State::submitting, none, none, true},
        {"submitting drops an earlier failure", State::submitting, none, "old", submitting, State::submitting, none, none, true},
        {"spooled sets the CUPS job and drops the failure", State::submitting, none, "old", spooled, State::spooled, "42", none, true},
        {"failed keeps the CUPS job", State::spooled, "7", none, failed, State::failed, "7", "CUPS refused", true},
        {"completed keeps the failure text", State::spooled, "7", "old", completed, State::completed, "7", "old", true},
        {"the store does not check origins: failed to spooled", State::failed, none, "old", spooled, State::spooled, "42", none, true},
        {"accepted to canceled", State::accepted, none, none, canceled, State::canceled, none, none, true},
        {"spooled to canceled keeps the CUPS job", State::spooled, "7", none, canceled, State::canceled, "7", none, true},
        // An operation that changes nothing writes nothing, updatedAt included.
        {"canceled stays canceled under submitting", State::canceled, none, none, submitting, State::canceled, none, none, false},
        {"canceled stays canceled under spooled", State::canceled, none, none, spooled, State::canceled, none, none, false},
        {"canceled stays canceled under failed", State::canceled, none, none, failed, State::canceled, none, none, false},
        {"canceled stays canceled under completed", State::canceled, none, none, completed, State::canceled, none, none, false},
        {"canceled again", State::canceled, none, none, canceled, State::canceled, none, none, false},
        {"submitting again", State::submitting, none, none, submitting, State::submitting, none, none, false},
        {"completed again", State::completed, "7", none, completed, State::completed, "7", none, false},
        {"failed again for the same reason", State::failed, "7", "CUPS refused", failed, State::failed, "7", "CUPS refused", false},
        {"failed again for another reason", State::failed, "7", "old", failed, State::failed, "7", "CUPS refused", true},
        // A printed or failed job is never reported canceled: the cancel answers the final record.
        {"completed is final for a cancel", State::completed, "7", none, canceled, State::completed, "7", none, false},
        {"failed is final for a cancel", State::failed, none, "old", canceled, State::failed, none, "old", false},
    };

    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Gives each case its own record, for example "helper-" plus 14 zeros plus "10" for the
        // first case; the 19 cases use 10 to 28, all two digits.
        const std::string id = "helper-" + std::string(14, '0') + std::to_string(10 + index++);
        {
            // The setup store goes out of scope, so the operation below runs on a store that
            // loaded the seeded record from disk.
            auto setup = makeStore();
            setup->createIfAbsent(id, [&](auto now) {
                Record record = testing::acceptedRecord(id, jobFolder(id), now);
                record.state = test.from;
                record.cupsJobID = test.cupsJobID;
                record.failureMessage = test.failureMessage;
                return record;
            });
        }
        // Snapshot for the unwritten cases, which must leave the file byte for byte as it was.
        const std::string before = recordFileText(id);
        // After this 5 s step, updatedAt tells whether the operation wrote: the new time if so,
        // the creation time otherwise.
        clock.advance(5s);
        auto store = makeStore();
        const std::optional<Record> answer = test.operation(*store, id);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->state, test.to);
        EXPECT_EQ(answer->cupsJobID, test.expectedCupsJobID);
        EXPECT_EQ(answer->failureMessage, test.expectedFailureMessage);
        EXPECT_EQ(answer->updatedAt, test.written ? clock.now() : clock.now() - 5s);
        EXPECT_EQ(answer->createdAt, clock.now() - 5s);
        // The in-memory copy must match the answer.
        EXPECT_EQ(store->record(id), answer);
        if (test.written) {
            // A written change must also survive a restart.
            EXPECT_EQ(makeStore()->record(id), answer);
        } else {
            EXPECT_EQ(recordFileText(id), before);
        }
    }
}

// Every operation on an unknown id answers none and creates nothing, not even the jobs folder.
TEST_F(BridgeDurablePrintJobStoreTest, UnknownIdentifiersAnswerNoneAndWriteNothing) {
    auto store = makeStore();
    EXPECT_FALSE(store->markSubmitting("helper-unknown"));
    EXPECT_FALSE(store->markSpooled("helper-unknown", "1"));
    EXPECT_FALSE(store->markFailed("helper-unknown", "x"));
    EXPECT_FALSE(store->markCompleted("helper-unknown"));
    EXPECT_FALSE(store->markCanceled("helper-unknown"));
    EXPECT_FALSE(store->record("helper-unknown"));
    EXPECT_FALSE(fs::exists(jobs()));
}

// An existing record wins even after it moved on: here it is spooled, the maker is not called and
// the file keeps its bytes, although 60 s passed.
TEST_F(BridgeDurablePrintJobStoreTest, CreateIfAbsentKeepsTheFirstRecordWithoutCallingTheMakerAgain) {
    auto store = makeStore();
    accept(*store, "helper-0000000000000001");
    store->markSpooled("helper-0000000000000001", "9");
    const std::string before = recordFileText("helper-0000000000000001");
    clock.advance(60s);
    bool called = false;
    const Record again = store->createIfAbsent("helper-0000000000000001", [&](auto now) {
        called = true;
        return testing::acceptedRecord("helper-0000000000000001", jobFolder("helper-0000000000000001"), now);
    });
    EXPECT_FALSE(called);
    EXPECT_EQ(again.state, State::spooled);
    EXPECT_EQ(again.cupsJobID, "9");
    EXPECT_EQ(recordFileText("helper-0000000000000001"), before);
}

// Concurrent acceptances of one job make one record: create-if-absent is the idempotency check.
TEST_F(BridgeDurablePrintJobStoreTest, ConcurrentCreateIfAbsentMakesOneRecord) {
    // Sixteen threads race to create one id; exactly one maker call must happen and every thread
    // must get the same record.
    auto store = makeStore();
    std::atomic<int> makerCalls{0};
    // Each thread writes only its own slot, so the joins are all the synchronization the answers
    // need.
    std::vector<Record> answers(16);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < answers.size(); ++index)
        threads.emplace_back([&, index] {
            answers[index] = store->createIfAbsent("helper-00000000000000cc", [&](auto now) {
                ++makerCalls;
                return testing::acceptedRecord("helper-00000000000000cc", jobFolder("cc"), now);
            });
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(makerCalls.load(), 1);
    for (const Record& answer : answers) EXPECT_EQ(answer, answers.front());
    // The single record is accepted and therefore resumable.
    EXPECT_EQ(store->resumableRecords().size(), 1u);
}

// The lookup by queue and submission answers the most recently created match. The ids are created
// one second apart in the listed order; "helper-0000000000000003" has another submission, so
// "helper-0000000000000001", created after "helper-0000000000000002", is the latest "same".
TEST_F(BridgeDurablePrintJobStoreTest, LooksUpTheLatestRecordOfAQueueAndSubmission) {
    auto store = makeStore();
    for (const char* id : {"helper-0000000000000002", "helper-0000000000000001", "helper-0000000000000003"}) {
        clock.advance(1s);
        store->createIfAbsent(id, [&](auto now) {
            Record record = testing::acceptedRecord(id, jobFolder(id), now);
            record.submissionID = std::string(id) == "helper-0000000000000003" ? "other" : "same";
            return record;
        });
    }
    const auto latest = store->record("Office_Photo", "same");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->helperJobID, "helper-0000000000000001");
    // Both the queue name and the submission id match case-sensitively.
    EXPECT_FALSE(store->record("office_photo", "same"));
    EXPECT_FALSE(store->record("Office_Photo", "SAME"));
}

// Only accepted and submitting records are resumable, sorted by creation time with the oldest
// first.
TEST_F(BridgeDurablePrintJobStoreTest, ResumableRecordsAreTheAcceptedAndSubmittingOnesOldestFirst) {
    {
        auto store = makeStore();
        struct Job {
            std::string id;
            std::chrono::seconds age;
        };
        for (const Job& job : {Job{"helper-00000000000000a3", 30s}, Job{"helper-00000000000000a1", 10s},
                               Job{"helper-00000000000000a2", 20s}, Job{"helper-00000000000000a4", 5s}})
            store->createIfAbsent(job.id, [&](auto now) { return testing::acceptedRecord(job.id, jobFolder(job.id), now + job.age); });
        store->markSubmitting("helper-00000000000000a2");
        // a4 is the earliest but spooled, so it is left out; a2 stays in as submitting, giving a1,
        // a2, a3.
        store->markSpooled("helper-00000000000000a4", "3");
    }
    std::vector<std::string> order;
    // Read by a fresh store, so the order comes from what was loaded from disk.
    for (const Record& record : makeStore()->resumableRecords()) order.push_back(record.helperJobID);
    EXPECT_EQ(order, (std::vector<std::string>{"helper-00000000000000a1", "helper-00000000000000a2", "helper-00000000000000a3"}));
}

// Every record that cannot be read is skipped with a diagnostic and left on disk; the others load.
TEST_F(BridgeDurablePrintJobStoreTest, UnreadableRecordsAreSkippedWithADiagnosticAndLeftOnDisk) {
    {
        auto store = makeStore();
        accept(*store, "helper-00000000000000ok");
    }
    // The valid text is the template; each bad variant changes one thing in it.
    const std::string good = recordFileText("helper-00000000000000ok");
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        // Replaces the first occurrence only; every pattern below occurs once in the template.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Rejected: malformed or non-object JSON, a schemaVersion other than 1, an unknown state
    // spelling, a missing or null required key, a wrongly typed value, and dates with fractional
    // seconds or an offset.
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"not json", "durable"},
        {"empty", ""},
        {"an array", "[]"},
        {"schema version 2", replaced(R"("schemaVersion":1)", R"("schemaVersion":2)")},
        {"state spelled cancelled", replaced(R"("state":"accepted")", R"("state":"cancelled")")},
        {"photoCount missing", replaced(R"("photoCount":2,)", "")},
        {"copies as text", replaced(R"("copies":2)", R"("copies":"2")")},
        {"date with a fraction", replaced(R"("createdAt":"2026-03-01T08:00:00Z")", R"("createdAt":"2026-03-01T08:00:00.5Z")")},
        {"date with an offset", replaced(R"("updatedAt":"2026-03-01T08:00:00Z")", R"("updatedAt":"2026-03-01T09:00:00+01:00")")},
        {"required key null", replaced(R"("queueName":"Office_Photo")", R"("queueName":null)")},
        {"document without its format", replaced(R"("documentFormat":"image\/jpeg",)", "")},
    };
    // Each variant sits in its own folder named after the case, the way the store names job
    // folders.
    for (const auto& [name, text] : bad) directory.write(fs::path("data/jobs") / ("job-" + std::string(name)) / "durable-print-job.json", text);
    // A job folder without a record file is passed over with no diagnostic.
    directory.write("data/jobs/job-without-record/page-0.jpg", "jpeg");
    // A dot-named folder is not read, so its invalid file produces no diagnostic.
    directory.write("data/jobs/.hidden/durable-print-job.json", "hidden");

    auto store = makeStore();
    EXPECT_TRUE(store->record("helper-00000000000000ok"));
    EXPECT_EQ(store->resumableRecords().size(), 1u);
    const std::vector<InfrastructureEvent> events = diagnostics.events();
    // Exactly one event per bad file, so neither the recordless folder nor the hidden one is
    // reported.
    EXPECT_EQ(events.size(), bad.size());
    for (const auto& [name, text] : bad) {
        SCOPED_TRACE(name);
        const fs::path file = jobs() / ("job-" + std::string(name)) / "durable-print-job.json";
        // The store neither removes nor rewrites a file it could not read.
        EXPECT_EQ(testing::readFile(file), text);
        // Named by the record's folder and its own name, as every line names a file.
        const std::string path = "job-" + std::string(name) + "/durable-print-job.json";
        // Each event is a file read failure whose path is relative to the jobs folder and whose
        // reason is not empty.
        const bool reported = std::any_of(events.begin(), events.end(), [&path](const InfrastructureEvent& event) {
            return event.name == InfrastructureEventName::fileReadFailed && event.fields.at("path") == path &&
                   !event.fields.at("reason").empty();
        });
        EXPECT_TRUE(reported);
    }
}

// A missing jobs folder is not an error: the store starts empty, and the first record creates the
// folders.
TEST_F(BridgeDurablePrintJobStoreTest, AMissingJobsFolderStartsEmptyAndIsCreatedByTheFirstRecord) {
    auto store = makeStore();
    EXPECT_TRUE(store->resumableRecords().empty());
    accept(*store, "helper-00000000000000d4");
    EXPECT_TRUE(fs::is_regular_file(jobFolder("helper-00000000000000d4") / "durable-print-job.json"));
    EXPECT_TRUE(store->record("helper-00000000000000d4"));
    // Masking with perms::all drops the special bits; the job folder must be exactly rwx for its
    // owner and nothing for anyone else.
    EXPECT_EQ(fs::status(jobFolder("helper-00000000000000d4")).permissions() & fs::perms::all, fs::perms::owner_all);
    // The folder is read once per process: a record written behind the store's back is not seen.
    directory.write("data/jobs/job-late/durable-print-job.json", recordFileText("helper-00000000000000d4"));
    EXPECT_EQ(store->resumableRecords().size(), 1u);
}

// Accepted print-task jobs live inside the custody folder; they are read back too, so they resume.
TEST_F(BridgeDurablePrintJobStoreTest, ReadsBackPrintTaskJobsInsideTheUploadsFolder) {
    // Print-task records sit two levels deeper than ordinary job folders, under
    // print-task-uploads.
    const fs::path unit = jobs() / "print-task-uploads" / "ptu_4f1c2a3e-0000-4000-8000-000000000001";
    const std::string id = "ptj_9a7b6c5d-0000-4000-8000-000000000002";
    {
        auto store = makeStore();
        store->createIfAbsent(id, [&](auto now) {
            Record record = testing::acceptedRecord(id, unit, now);
            record.documents = {{0, (unit / "unit.pdf").string(), "application/pdf"}};
            record.configVersion = "print-task-v1";
            return record;
        });
        // An ordinary record alongside, so both kinds must load after the restart.
        accept(*store, "helper-00000000000000e5");
    }
    auto store = makeStore();
    const auto record = store->record(id);
    ASSERT_TRUE(record);
    // The staging path reads back as the nested folder.
    EXPECT_EQ(record->stagingDirectoryPath, unit.string());
    EXPECT_EQ(store->resumableRecords().size(), 2u);
}

// The staging clean-up removes old job folders behind the store's back: the record stays in memory,
// and a later state operation writes the folder and its record again.
TEST_F(BridgeDurablePrintJobStoreTest, AJobFolderRemovedByTheCleanUpIsWrittenAgainByTheNextStateChange) {
    // The in-memory record outlives its folder, and the next state change recreates the folder
    // with a full record.
    auto store = makeStore();
    accept(*store, "helper-00000000000000f5");
    store->markSpooled("helper-00000000000000f5", "12");
    fs::remove_all(jobFolder("helper-00000000000000f5"));
    // The store answers from memory and does not look at the disk for this.
    EXPECT_EQ(store->record("helper-00000000000000f5")->state, State::spooled);
    store->markCompleted("helper-00000000000000f5");
    // A fresh store finds the rewritten record on disk.
    EXPECT_EQ(makeStore()->record("helper-00000000000000f5")->state, State::completed);
}

// The phone's status and the periodic scan may both end one job, and the unit's clean-up may remove the
// folder of the ended job between the two: the second end, which changes nothing, must not bring the
// folder back with a lone record that nothing would ever remove.
TEST_F(BridgeDurablePrintJobStoreTest, EndingAJobAgainAfterItsFolderWentLeavesTheFolderGone) {
    using Operation = std::function<std::optional<Record>(BridgeDurablePrintJobStore&, const std::string&)>;
    const std::vector<std::pair<const char*, Operation>> ends{
        {"completed", [](auto& store, const auto& id) { return store.markCompleted(id); }},
        {"failed", [](auto& store, const auto& id) { return store.markFailed(id, "CUPS aborted the job."); }},
        {"canceled", [](auto& store, const auto& id) { return store.markCanceled(id); }},
    };
    int index = 0;
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        // Ids end in e0, e1 and e2, one per kind of end.
        const std::string id = "helper-00000000000000e" + std::to_string(index++);
        auto store = makeStore();
        accept(*store, id);
        store->markSpooled(id, "12");
        const std::optional<Record> ended = end(*store, id);
        // The first end wrote the record; the folder then goes, as the clean-up would remove it.
        fs::remove_all(jobFolder(id));
        // The repeat changes nothing: the failure text is the same, and canceled stays final. It
        // answers the same record without writing, so the folder is not recreated.
        EXPECT_EQ(end(*store, id), ended);
        EXPECT_FALSE(fs::exists(jobFolder(id)));
    }
}

TEST_F(BridgeDurablePrintJobStoreTest, AFailedWriteThrowsAndKeepsTheOldRecord) {
    auto store = makeStore();
    // A regular file where the staging folder's parent should be, so the folder cannot be created.
    directory.write("blocked", "a file where a folder should be");
    EXPECT_THROW(store->createIfAbsent("helper-00000000000000f6",
                                       [this](auto now) {
                                           return testing::acceptedRecord("helper-00000000000000f6", directory.path() / "blocked" / "job", now);
                                       }),
                 AtomicFileError);
    // A create whose write failed leaves no record in memory either.
    EXPECT_FALSE(store->record("helper-00000000000000f6"));

    const Record accepted = accept(*store, "helper-00000000000000f7");
    // Something takes the record file's place: the next write cannot replace it.
    const fs::path file = jobFolder("helper-00000000000000f7") / "durable-print-job.json";
    fs::remove(file);
    fs::create_directory(file);
    // A non-empty folder in the record file's place, which the atomic replace cannot overwrite.
    fs::create_directory(file / "occupied");
    // The step makes a written update observable, since it would carry a new updatedAt.
    clock.advance(1s);
    EXPECT_THROW(store->markSubmitting("helper-00000000000000f7"), AtomicFileError);
    // The failed operation leaves the in-memory record as accepted, updatedAt included.
    EXPECT_EQ(store->record("helper-00000000000000f7"), accepted);
}

} // namespace
} // namespace zephrin
