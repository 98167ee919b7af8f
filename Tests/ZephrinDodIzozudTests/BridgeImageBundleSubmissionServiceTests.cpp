/*
 * Exercises the image-bundle submission service through PrintJobServicesFixture, which wires its
 * directory, resolver, stores, tracker, worker and a fake print-system port together. An accepted
 * submission leaves a job folder with the pages and a durable record, a tracked job, a usage row,
 * a printing status in the cached queue state, and log and audit events. runWorker then hands the
 * durable job to the fake port. The tests cover dry runs, replays of an accepted submission,
 * mismatching resubmissions, refusals in pipeline order with nothing left on disk, fifty racing
 * submissions and a usage store that cannot write. refusalOf and entries turn exceptions and
 * folders into strings the assertions can compare.
 */
#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/Base64.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "PrintJobServicesTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = BridgeJobState;
using Code = PrintApplicationErrorCode;
using Record = BridgeDurablePrintJobRecord;
using testing::ImageBundleRequest;
using testing::PrintJobServicesFixture;
using testing::printApplicationErrorOf;
using Headers = std::map<std::string, std::string>;

// Start of the answer to a replayed submission; the full expected message is this prefix, the
// helper job ID and a closing "。".
constexpr std::string_view replayPrefix = "同一打印提交已在 Mac 本地队列中，任务号 ";

// What a submission threw: "print:<code>:<message>", "bridge:<text>", "file", or "none".
std::string refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const PrintApplicationError& error) {
        return "print:" + std::string(rawValue(error.code())) + ":" + error.publicMessage();
    } catch (const BridgeError& error) {
        return "bridge:" + error.text();
    } catch (const AtomicFileError&) {
        return "file";
    }
    return "none";
}

// The entries of a folder; none when it does not exist.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads make a missing folder end the loop at once instead of throwing, and
    // an error part-way through stops the listing early.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename().string());
    // Sorting makes the comparisons independent of the order in which the file system lists
    // entries.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BridgeImageBundleSubmissionServiceTest, AcceptsABundleAsADurableJobThatTheWorkerHandsToCUPS) {
    PrintJobServicesFixture fixture;
    const ImageBundleRequest request = testing::twoPageRequest();
    const PrintSubmissionResult result = fixture.submit(request, "S-1");

    // The helper job ID is derived from queue and submission ID, so a resubmission of "S-1" to
    // "Office" maps to this same job.
    const std::string helperJobID = BridgeJobIdentity::helperJobID("Office", "S-1");
    EXPECT_EQ(result.jobID, helperJobID);
    EXPECT_EQ(result.message, BridgeImageBundleSubmissionService::acceptedMessage);
    EXPECT_EQ(result.appliedTicket.queueName, "Office");

    // The pages and the record are in the job's own folder; nothing else is left.
    const std::string jobFolder = "job-S-1-" + BridgeJobIdentity::jobTag(helperJobID);
    EXPECT_EQ(entries(fixture.jobs()), std::vector<std::string>{jobFolder});
    // Nothing but the two pages and the record may be left, so any staging or temporary file must
    // already be gone.
    EXPECT_EQ(entries(fixture.jobs() / jobFolder), (std::vector<std::string>{"durable-print-job.json", "page-1.jpg", "page-2.jpg"}));
    const Record record = *fixture.durableStore->record(helperJobID);
    EXPECT_EQ(record.state, Record::State::accepted);
    EXPECT_EQ(record.jobName, "Holiday [ZR-" + BridgeJobIdentity::jobTag(helperJobID) + "]");
    ASSERT_EQ(record.documents.size(), 2u);
    EXPECT_EQ(record.documents[1].filePath, (fixture.jobs() / jobFolder / "page-2.jpg").string());
    EXPECT_EQ(record.documents[1].pageIndex, 1);
    EXPECT_EQ(record.copies, 2);
    EXPECT_EQ(record.payloadFingerprint, "sha256:manifest");

    const TrackedBridgeJob tracked = *fixture.tracker->trackedJob("Office", helperJobID);
    EXPECT_EQ(tracked.lastKnownState, State::queued);
    // Four equals the two pages times the two copies on the record.
    EXPECT_EQ(tracked.estimatedPages, 4);
    EXPECT_EQ(tracked.submissionID, "S-1");
    // Usage is keyed by the fixture's helper ID and the queue, and stamped with the fixture's
    // clock.
    EXPECT_EQ(fixture.usage->usageRecord("helper-id-1", "Office")->lastPrintedAt, fixture.now());
    // Acceptance marks the queue printing in the cached state before the worker has run.
    EXPECT_EQ(fixture.cachedState->statuses().at("Office"), QueueStatus::printing);
    EXPECT_EQ(fixture.recording.logNames().back(), "image_bundle_submit_accepted");
    const PrintApplicationAuditEvent audit = fixture.recording.audits().back();
    EXPECT_EQ(audit.name, PrintApplicationAuditEventName::imageBundleSubmitAccepted);
    EXPECT_EQ(audit.jobID, helperJobID);
    EXPECT_EQ(audit.fields.at("pages"), "2");
    // A first acceptance reuses no earlier CUPS job.
    EXPECT_EQ(audit.fields.at("cupsIdempotentReuse"), "false");

    fixture.runWorker();
    const Record spooled = *fixture.durableStore->record(helperJobID);
    // On failure the record's failure message is printed to explain the unexpected state.
    ASSERT_EQ(spooled.state, Record::State::spooled) << spooled.failureMessage.value_or("");
    // The record keeps the CUPS job ID as text; it is parsed to look up the job in the fake port.
    const auto job = *fixture.port->job(std::stoi(*spooled.cupsJobID));
    EXPECT_EQ(job.jobName, record.jobName);
    EXPECT_EQ(job.documents.at(0).reference, record.documents.at(0).filePath);
    EXPECT_EQ(job.copies, 2);
}

TEST(BridgeImageBundleSubmissionServiceTest, ADryRunAnswersWithTheBundlesFiguresAndKeepsNothing) {
    PrintJobServicesFixture fixture;
    const ImageBundleRequest request = testing::twoPageRequest();
    // submissionHeaders builds the headers a validated submission carries, including the resolved
    // ticket hash the dry run echoes back.
    Headers headers = fixture.submissionHeaders(request, "submission-0123456789");
    headers["x-zephrin-dry-run"] = "1";
    const PrintSubmissionResult result = fixture.submissions.submitImageBundle(fixture.command(request, headers));

    EXPECT_EQ(result.jobID, "dry-run-submission-0");
    EXPECT_EQ(result.message, "图片提交包 dry-run 校验通过，未提交到 CUPS 打印队列。");
    const nlohmann::json& metadata = result.appliedTicket.metadata;
    EXPECT_EQ(metadata.at("dry_run"), true);
    EXPECT_EQ(metadata.at("page_count"), 2);
    // payload_bytes is the sum of the raw page sizes, with no manifest overhead.
    EXPECT_EQ(metadata.at("payload_bytes"), request.pages[0].size() + request.pages[1].size());
    EXPECT_EQ(metadata.at("submission_id"), "submission-0123456789");
    EXPECT_EQ(metadata.at("resolved_ticket_hash"), headers.at("x-zephrin-resolved-ticket-hash"));
    // Nothing survives a dry run: no job folder, no leftovers in its temporary folder, no durable
    // record and no tracked job.
    EXPECT_TRUE(entries(fixture.jobs()).empty());
    EXPECT_TRUE(entries(fixture.folder.path() / "tmp" / "ZephrinDodIzozudDryRun").empty());
    EXPECT_EQ(fixture.durableStore->record("Office", "submission-0123456789"), std::nullopt);
    EXPECT_TRUE(fixture.tracker->recentlyVisibleJobs().empty());
    EXPECT_EQ(fixture.recording.audits().back().name, PrintApplicationAuditEventName::imageBundleDryRunAccepted);

    // The same submission for real is a new job.
    headers.erase("x-zephrin-dry-run");
    // Since the dry run stored nothing, the real submission is a fresh acceptance and not a
    // replay.
    EXPECT_EQ(fixture.submissions.submitImageBundle(fixture.command(request, headers)).message,
              BridgeImageBundleSubmissionService::acceptedMessage);
}

TEST(BridgeImageBundleSubmissionServiceTest, ARetryIsAnsweredWithTheSameJobEvenWhileThePrinterIsBusy) {
    PrintJobServicesFixture fixture;
    const ImageBundleRequest request = testing::twoPageRequest();
    // Both commands carry the same pages and differ only in submission ID.
    const PrintImageBundleSubmissionCommand command = fixture.command(request, fixture.submissionHeaders(request, "S-1"));
    const PrintImageBundleSubmissionCommand another = fixture.command(request, fixture.submissionHeaders(request, "S-2"));
    const PrintSubmissionResult first = fixture.submissions.submitImageBundle(command);
    const std::string jobFolder = fixture.durableStore->record(first.jobID)->stagingDirectoryPath;
    // The record's bytes are kept so the replay can be shown not to rewrite it.
    const std::string recordText = testing::readFile(fs::path(jobFolder) / "durable-print-job.json");

    // The acceptance made the queue busy; the retry of the accepted submission passes all the same.
    EXPECT_EQ(fixture.cachedState->statuses().at("Office"), QueueStatus::printing);
    // The replay is answered even though the cached status is printing, so it is recognised before
    // the busy check can refuse it.
    const PrintSubmissionResult retry = fixture.submissions.submitImageBundle(command);
    EXPECT_EQ(retry.jobID, first.jobID);
    EXPECT_EQ(retry.message, std::string(replayPrefix) + first.jobID + "。");
    EXPECT_EQ(retry.appliedTicket, first.appliedTicket);
    EXPECT_EQ(fixture.recording.audits().back().name, PrintApplicationAuditEventName::imageBundleSubmitReused);
    // Nothing new on disk, in the tracker or in CUPS.
    EXPECT_EQ(testing::readFile(fs::path(jobFolder) / "durable-print-job.json"), recordText);
    EXPECT_EQ(entries(fixture.jobs()).size(), 1u);
    // Running the worker, replaying once more and running it again must still reach CUPS only
    // once, so a replay after spooling queues nothing new.
    fixture.runWorker();
    fixture.submissions.submitImageBundle(command);
    fixture.runWorker();
    EXPECT_EQ(fixture.port->callCount(testing::FakePrintSystemPort::Operation::submitDocuments), 1);

    // A new submission meets the printing the acceptance raised, checked live: CUPS prints, so it is busy.
    fixture.liveState = "4";
    // S-2 has no accepted job, so it gets no replay treatment and meets the busy check.
    EXPECT_EQ(printApplicationErrorOf([&] { fixture.submissions.submitImageBundle(another); }), Code::printerBusy);
}

// The printing that an acceptance raises is the bridge's own guess: once CUPS reports the queue idle
// the next photo is taken, and a replay of the accepted submission raises nothing again.
TEST(BridgeImageBundleSubmissionServiceTest, ARaisedPrintingIsCheckedLiveAndAReplayRaisesNothing) {
    PrintJobServicesFixture fixture;
    const ImageBundleRequest request = testing::twoPageRequest();
    const PrintImageBundleSubmissionCommand first = fixture.command(request, fixture.submissionHeaders(request, "S-1"));
    fixture.submissions.submitImageBundle(first);
    fixture.runWorker();
    // The printing status raised by the acceptance stays in the cached state even after the worker
    // has spooled the job.
    ASSERT_EQ(fixture.cachedState->statuses().at("Office"), QueueStatus::printing);

    const int inspectionsBefore = fixture.liveInspections.load();
    const PrintSubmissionResult second = fixture.submissions.submitImageBundle(fixture.command(request, fixture.submissionHeaders(request, "S-2")));
    EXPECT_EQ(second.message, BridgeImageBundleSubmissionService::acceptedMessage);
    // Exactly one live inspection: the cached printing status is checked against the live state
    // once, and that check lets S-2 through.
    EXPECT_EQ(fixture.liveInspections.load(), inspectionsBefore + 1);

    // A scan finds the queue idle; the phone's late retry of the first submission leaves it so.
    fixture.setQueueStatuses({{"Office", QueueStatus::idle}, {"Photo", QueueStatus::idle}});
    // The replay returns the helper job ID stored for S-1 on Office.
    EXPECT_EQ(fixture.submissions.submitImageBundle(first).jobID, fixture.durableStore->record("Office", "S-1")->helperJobID);
    // The replay leaves the idle status untouched, unlike the acceptance that first raised it.
    EXPECT_EQ(fixture.cachedState->statuses().at("Office"), QueueStatus::idle);
}

TEST(BridgeImageBundleSubmissionServiceTest, AMismatchingResubmissionIsRefusedAndLeavesTheAcceptedJobAlone) {
    PrintJobServicesFixture fixture;
    const PrintSubmissionResult first = fixture.submit(testing::twoPageRequest(), "S-1");
    const fs::path jobFolder = fixture.durableStore->record(first.jobID)->stagingDirectoryPath;
    const std::string page = testing::readFile(jobFolder / "page-1.jpg");
    // The queues are idle, so the refusal below cannot come from a busy printer.
    fixture.setQueueStatuses({{"Office", QueueStatus::idle}, {"Photo", QueueStatus::idle}});

    // Same submission ID with different pages and a different manifest fingerprint in both the
    // manifest and the header.
    ImageBundleRequest other({testing::jpegPage("another first page"), testing::jpegPage("second page")});
    other.manifest["manifestFingerprint"] = "sha256:other";
    Headers headers = fixture.submissionHeaders(other, "S-1");
    headers["x-zephrin-manifest-fingerprint"] = "sha256:other";
    EXPECT_EQ(refusalOf([&] { fixture.submissions.submitImageBundle(fixture.command(other, headers)); }),
              "print:validation-mismatch:同一提交编号对应的打印内容或参数不一致，请重新点击打印。");
    // The accepted job's pages stay byte for byte as they were, and no second folder appears.
    EXPECT_EQ(testing::readFile(jobFolder / "page-1.jpg"), page);
    EXPECT_EQ(entries(fixture.jobs()), std::vector<std::string>{jobFolder.filename().string()});

    // The same identifier on another queue is another job, in a folder of its own.
    const PrintSubmissionResult photo = fixture.submit(testing::twoPageRequest(), "S-1", "Photo");
    EXPECT_NE(photo.jobID, first.jobID);
    EXPECT_EQ(entries(fixture.jobs()).size(), 2u);
}

TEST(BridgeImageBundleSubmissionServiceTest, RefusesInThePipelinesOrderAndLeavesNoFolderBehind) {
    struct Case {
        std::string name;
        std::function<void(PrintJobServicesFixture&)> setUp;
        std::function<void(Headers&)> changeHeaders;
        std::function<void(PrintImageBundleSubmissionCommand&)> changeCommand;
        // When false, the headers are built without the validation snapshot claim, so a case that
        // still expects another refusal proves its check runs before the claim is checked.
        bool withClaim;
        std::string refusal;
    };
    const auto nothing = [](auto&) {};
    // The jobs folder holds only durable submissions; a dry run never needs it.
    const std::string durableOnly = "no jobs folder";
    const std::vector<Case> cases = {
        {"unknown queue", nothing, [](Headers& h) { h["x-zephrin-queue"] = "Nowhere"; }, nothing, false,
         "print:queue-not-found:Mac 上未找到打印队列 Nowhere。"},
        {"paused printer", [](PrintJobServicesFixture& f) { f.setQueueStatuses({{"Office", QueueStatus::paused}}); }, nothing, nothing, false,
         "print:printer-paused:打印机已暂停，请在打印机或 Mac 上恢复后会自动继续跟踪。"},
        {"busy printer", [](PrintJobServicesFixture& f) { f.setQueueStatuses({{"Office", QueueStatus::printing}}); }, nothing, nothing, false,
         "print:printer-busy:Mac 当前正在使用这台打印机，请等待打印机空闲后再提交。"},
        {"too many copies", nothing, nothing, [](PrintImageBundleSubmissionCommand& c) { c.intent.copies = 10; }, false,
         "print:cups-validate-job-failed:Lumeko助手验证打印参数失败：Copies must be between 1 and 9."},
        {"no jobs folder", [](PrintJobServicesFixture& f) { f.folder.write("data/jobs", "a file"); }, nothing, nothing, false, "file"},
        {"broken manifest", nothing, nothing,
         [](PrintImageBundleSubmissionCommand& c) {
             std::string body = c.envelope.body.toString();
             // Turns the number into a string to break the manifest's schema; 13 is the length of
             // "pageCount" in quotes plus the colon and the digit (11 + 1 + 1).
             body.replace(body.find("\"pageCount\":2"), 13, "\"pageCount\":\"2\"");
             c.envelope.body = HTTPBody(std::move(body));
         },
         false, "bridge:图片提交包清单格式无效，请重新点击打印。"},
        {"bundle header", nothing, [](Headers& h) { h["x-zephrin-bundle-id"] = "bundle-8"; }, nothing, false,
         "bridge:图片提交包编号和请求头不一致，请重新点击打印。"},
        {"override the queue lacks", nothing,
         [](Headers& h) { h["x-zephrin-cups-option-overrides"] = base64Encode(R"({"MediaType":"Vellum"})"); }, nothing, false,
         "print:validation-mismatch:当前打印机参数 MediaType 不支持取值 Vellum，请重新选择配置详情。"},
        {"no claim", nothing, nothing, nothing, false, "print:missing-validation-snapshot:本次打印缺少参数验证快照，请重新点击打印。"},
        {"copies changed after validation", nothing, [](Headers& h) { h["x-zephrin-copies"] = "3"; }, nothing, true,
         "print:validation-mismatch:本次打印参数在验证后发生变化，请重新点击打印。"},
        {"claim of another submission", nothing, [](Headers& h) { h["x-zephrin-validation-submission-id"] = "S-0"; }, nothing, true,
         "print:validation-mismatch:本次打印验证快照与提交任务不一致，请重新点击打印。"},
    };
    // Each case runs twice, as a durable submission and as a dry run, and must be refused with the
    // same text both times.
    for (const bool dryRun : {false, true}) {
        for (const Case& entry : cases) {
            SCOPED_TRACE(entry.name + (dryRun ? " (dry run)" : ""));
            if (dryRun && entry.name == durableOnly) continue;
            // A fresh fixture per case keeps folders, logs and stores from leaking between cases.
            PrintJobServicesFixture fixture;
            const ImageBundleRequest request = testing::twoPageRequest();
            entry.setUp(fixture);
            Headers headers = fixture.submissionHeaders(request, "S-1", "Office", !entry.withClaim);
            entry.changeHeaders(headers);
            // The dry-run flag is added after the case's own header changes, so a case cannot drop
            // it.
            if (dryRun) headers["x-zephrin-dry-run"] = "1";
            PrintImageBundleSubmissionCommand command = fixture.command(request, headers);
            entry.changeCommand(command);

            EXPECT_EQ(refusalOf([&] { fixture.submissions.submitImageBundle(command); }), entry.refusal);
            const std::vector<std::string> names = fixture.recording.logNames();
            // Exactly one received event per attempt, so the refusal is raised once and not
            // retried.
            EXPECT_EQ(std::count(names.begin(), names.end(), "image_bundle_submit_received"), 1);
            // The jobs folder may not exist or may be a file; when it is a folder it must be
            // empty, so a refused submission leaves no partial job behind.
            EXPECT_EQ(fs::is_directory(fixture.jobs()) ? entries(fixture.jobs()) : std::vector<std::string>{}, std::vector<std::string>{});
            EXPECT_EQ(entries(fixture.folder.path() / "tmp" / "ZephrinDodIzozudDryRun"), std::vector<std::string>{});
            // No durable record is kept for S-1 on Office after any refusal.
            EXPECT_EQ(fixture.durableStore->record("Office", "S-1"), std::nullopt);
        }
    }
}

TEST(BridgeImageBundleSubmissionServiceTest, FiftyConcurrentIdenticalSubmissionsMakeOneJob) {
    PrintJobServicesFixture fixture;
    const ImageBundleRequest request = testing::twoPageRequest();
    const PrintImageBundleSubmissionCommand command = fixture.command(request, fixture.submissionHeaders(request, "S-1"));
    // Each thread writes only its own slot, so the answers need no locking.
    std::vector<std::string> answers(50);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < answers.size(); ++index)
        threads.emplace_back([&, index] {
            try {
                const PrintSubmissionResult result = fixture.submissions.submitImageBundle(command);
                answers[index] = result.jobID + " " + result.message;
            } catch (const std::exception& error) {
                answers[index] = std::string("refused: ") + error.what();
            }
        });
    for (std::thread& thread : threads) thread.join();

    const std::string jobID = BridgeJobIdentity::helperJobID("Office", "S-1");
    const std::string accepted = jobID + " " + std::string(BridgeImageBundleSubmissionService::acceptedMessage);
    const std::string replay = jobID + " " + std::string(replayPrefix) + jobID + "。";
    EXPECT_EQ(std::count(answers.begin(), answers.end(), accepted), 1);
    // One acceptance and forty-nine replays show that racing submissions with one identity are
    // serialised into a single job.
    EXPECT_EQ(std::count(answers.begin(), answers.end(), replay), 49);
    EXPECT_EQ(entries(fixture.jobs()).size(), 1u);
    fixture.runWorker();
    // The single job reaches CUPS once.
    EXPECT_EQ(fixture.port->callCount(testing::FakePrintSystemPort::Operation::submitDocuments), 1);
}

// A printer-usage store whose file cannot be written.
class UnwritablePrinterUsageStore final : public PrintApplicationPrinterUsageStoring {
public:
    // Reports no stored row, so the service finds no earlier usage for any printer.
    std::optional<PrintApplicationPrinterUsageRecord> usageRecord(const std::string&, const std::string&) const override { return std::nullopt; }
    // Every write fails with a path in its text, which the log must not repeat.
    void upsertUsageRecord(const PrintApplicationPrinterUsageRecord&) override {
        throw std::runtime_error("/Users/anna/Library/printer-usage.json: Permission denied");
    }
};

TEST(BridgeImageBundleSubmissionServiceTest, AnUnwritableUsageFileIsReportedAndTheJobAcceptedAllTheSame) {
    PrintJobServicesFixture fixture;
    // Built by hand from the fixture's parts, with only the usage store swapped for the failing
    // one; "helper-id-1" is the helper ID the fixture's service uses too.
    const BridgeImageBundleSubmissionService submissions{
        {fixture.directory, fixture.monitor, fixture.resolver, fixture.snapshots, fixture.input, fixture.staging, fixture.durableStore,
         fixture.worker, fixture.tracker, std::make_shared<UnwritablePrinterUsageStore>(), fixture.cachedState},
        "helper-id-1",
        fixture.runtime,
        fixture.recording.support()};
    const ImageBundleRequest request = testing::twoPageRequest();
    const auto command = fixture.command(request, fixture.submissionHeaders(request, "S-1"));
    // A usage write failure is logged as a warning and does not refuse the job.
    EXPECT_EQ(submissions.submitImageBundle(command).message, BridgeImageBundleSubmissionService::acceptedMessage);
    const std::vector<PrintApplicationLogEvent> logs = fixture.recording.logs();
    const auto failure = std::find_if(logs.begin(), logs.end(), [](const auto& event) { return event.name == "printer_usage_persist_failed"; });
    ASSERT_NE(failure, logs.end());
    EXPECT_EQ(failure->level, PrintApplicationLogLevel::warning);
    // The log carries "[redacted]" instead of the exception's text, so the file path does not
    // reach the log.
    EXPECT_EQ(failure->message, "[redacted]");
    EXPECT_EQ(failure->queueName, "Office");

    // The printer's row names the queue when the directory no longer knows it.
    fixture.directory->replace({});
    fixture.submissions.recordPrinterUsageIfNeeded("Gone");
    EXPECT_EQ(fixture.usage->usageRecord("helper-id-1", "Gone")->displayName, "Gone");
}

} // namespace
} // namespace zephrin
