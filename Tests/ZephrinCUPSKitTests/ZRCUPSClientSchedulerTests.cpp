/*
 * Runs ZRCUPSClient against a private scheduler shared by every test, with driver queues that
 * print to files and, in one test, a loopback virtual printer on a socket device. The tests cover
 * listing queues, reading printer and PPD attributes, telling a missing queue from an unreachable
 * scheduler, temporary PPD copies, validation, submission with tagged-name reuse and per-queue
 * rate limits, socket printing, prefix-checked cancelling and device discovery. Each test gets a
 * new folder, limiter and client. waitUntilFinished polls job state through a second client, whose
 * own limiter is never reached.
 */
#include "ZephrinCUPSKit/ZRCUPSClient.hpp"
#include "ZephrinCUPSKit/ZRCUPSConnection.hpp"
#include "ZephrinCUPSKit/ZRPPDFile.hpp"
#include "Support/PrintTestDocuments.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/VirtualPrinter.hpp"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

namespace zephrin {
namespace {

namespace fs = std::filesystem;
using testing::PrivateCupsd;
using testing::TemporaryDirectory;

// Returns the ZRCUPSError a call throws, or nothing when the call returns normally; any other
// exception passes through to the test.
template <typename Call>
std::optional<ZRCUPSError> failureOf(Call&& call) {
    try {
        call();
    } catch (const ZRCUPSError& error) {
        return error;
    }
    return std::nullopt;
}

// Returns the first list entry whose key equals value, or null; the pointer points into list and
// is valid only while list lives.
const nlohmann::json* findByKey(const nlohmann::json& list, const char* key, const std::string& value) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const nlohmann::json& entry) {
        return entry.contains(key) && entry.at(key) == value;
    });
    return found == list.end() ? nullptr : &*found;
}

class ZRCUPSClientScheduler : public ::testing::Test {
protected:
    // In SetUp, not SetUpTestSuite: a scheduler that cannot start must fail the tests, not skip them.
    void SetUp() override {
        PrivateCupsd::shared();
        // libcups keeps the server name per thread once read; forget one read before CUPS_SERVER was set.
        cupsSetServer(nullptr);
    }

    // Polls the job until it has finished (canceled, aborted or completed); a bounded wait, not a timing
    // check. Returns the last attributes read.
    static nlohmann::json waitUntilFinished(std::int64_t jobID) {
        // Polling must not meet the rate limit: its clock jumps a day ahead on every read.
        static std::chrono::steady_clock::time_point pollTime{};
        // Both statics outlive each call, so every wait shares one clock that only moves forward,
        // a day per read.
        static ZRCUPSRateLimiter pollLimiter([] { return pollTime += std::chrono::hours(24); });
        const ZRCUPSClient poller(pollLimiter);
        nlohmann::json attributes;
        // At most 1200 polls 50 ms apart, about a minute of waiting.
        for (int attempt = 0; attempt < 1200; ++attempt) {
            attributes = poller.jobAttributes(jobID);
            // Canceled, aborted and completed are the states at or above canceled; a missing
            // job-state reads as 0, so polling goes on.
            if (attributes.value("job-state", 0) >= IPP_JSTATE_CANCELED) return attributes;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The scheduler's error log goes into the failure to show why the job stalled.
        ADD_FAILURE() << "job " << jobID << " did not finish: " << PrivateCupsd::shared().errorLog();
        return attributes;
    }

    TemporaryDirectory directory;
    // Declared before client, which is built from it.
    ZRCUPSRateLimiter limiter;
    ZRCUPSClient client{limiter};
};

TEST_F(ZRCUPSClientScheduler, ListsDestinationsAndPrinterQueues) {
    const nlohmann::json destinations = client.destinations();
    const nlohmann::json queues = client.printerQueues();
    // Each of the three driver queues must appear both among the destinations and among the
    // printer queues.
    for (const char* queue : {PrivateCupsd::escprQueue, PrivateCupsd::gutenprintQueue, PrivateCupsd::pwgRasterQueue}) {
        const nlohmann::json* destination = findByKey(destinations, "name", queue);
        ASSERT_NE(destination, nullptr) << queue << " in " << destinations.dump();
        EXPECT_EQ(destination->at("instance"), "");
        // is-default comes back as an integer, not a JSON boolean.
        EXPECT_TRUE(destination->at("is-default").is_number_integer());
        EXPECT_TRUE(destination->at("options").contains("printer-make-and-model"));
        const nlohmann::json* printer = findByKey(queues, "printer-name", queue);
        ASSERT_NE(printer, nullptr) << queue;
        EXPECT_EQ(printer->at("printer-state"), IPP_PSTATE_IDLE);
        // These queues print to files, whose output later tests read through outputFile.
        EXPECT_TRUE(printer->at("device-uri").get<std::string>().starts_with("file:"));
    }
}

TEST_F(ZRCUPSClientScheduler, ReadsPrinterAttributesAndReportsAnUnknownQueue) {
    const nlohmann::json attributes = client.printerAttributes(PrivateCupsd::escprQueue);
    EXPECT_EQ(attributes.at("printer-name"), PrivateCupsd::escprQueue);
    // The client adds ipp_status and ipp_status_message beside CUPS's own attributes.
    EXPECT_EQ(attributes.at("ipp_status"), 0);
    EXPECT_EQ(attributes.at("ipp_status_message"), "successful-ok");
    EXPECT_NE(attributes.at("printer-make-and-model").get<std::string>().find("XP-850"), std::string::npos);
    EXPECT_TRUE(attributes.at("printer-state-reasons").is_string() || attributes.at("printer-state-reasons").is_array());

    // Asked for some attributes, CUPS answers those alone (beside the operation attributes of every answer).
    const nlohmann::json state = client.printerAttributes(PrivateCupsd::escprQueue, {"printer-state", "printer-state-reasons"});
    std::set<std::string> names;
    for (const auto& [name, value] : state.items()) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"attributes-charset", "attributes-natural-language", "printer-state", "printer-state-reasons",
                                            "ipp_status", "ipp_status_message"}));
    EXPECT_EQ(state.at("printer-state"), attributes.at("printer-state"));

    // A queue CUPS does not know gives a failed request carrying IPP status not-found, not a
    // connection failure.
    const auto error = failureOf([&] { client.printerAttributes("Zephrin_Missing"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), ZRCUPSErrorCode::cupsRequestFailed);
    EXPECT_EQ(error->description(), "CUPS request failed: client-error-not-found");
    EXPECT_EQ(error->userInfo().at("ipp_status"), IPP_STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(error->userInfo().at("ipp_status_message"), "client-error-not-found");
}

// Only CUPS's answer about the queue says it has no such queue: a scheduler that cannot be reached
// right after such an answer on the same thread is no removed queue.
TEST_F(ZRCUPSClientScheduler, TellsAQueueCUPSDoesNotHaveFromASchedulerThatCannotBeReached) {
    // jobStandings on a missing queue gives an error that ZRCUPSIsNotFound recognises, while a
    // present queue gives no error.
    const auto missing = failureOf([&] { client.jobStandings("Zephrin_Missing", "completed"); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(ZRCUPSIsNotFound(*missing)) << missing->userInfo();
    const auto present = failureOf([&] { client.jobStandings(PrivateCupsd::pwgRasterQueue, "completed"); });
    EXPECT_FALSE(present.has_value());

    // Repeats the not-found answer on this thread, so the unreachable call comes right after it.
    failureOf([&] { client.jobStandings("Zephrin_Missing", "completed"); });
    // Points only this thread at a socket path in the test folder that nothing serves.
    cupsSetServer((directory.path() / "no-scheduler.sock").c_str());
    const auto unreachable = failureOf([&] { client.jobStandings(PrivateCupsd::pwgRasterQueue, "completed"); });
    // Restored before the assertions, which could return early and leave later tests on this
    // thread pointed at nothing.
    cupsSetServer(nullptr);
    ASSERT_TRUE(unreachable.has_value());
    // A connection failure right after a not-found answer must not read as not-found.
    EXPECT_FALSE(ZRCUPSIsNotFound(*unreachable)) << unreachable->userInfo();
}

TEST_F(ZRCUPSClientScheduler, ReadsPPDOptionsOfTheDriverQueues) {
    const nlohmann::json escpr = client.ppdOptions(PrivateCupsd::escprQueue);
    const nlohmann::json* mediaType = findByKey(escpr, "keyword", "MediaType");
    ASSERT_NE(mediaType, nullptr);
    EXPECT_EQ(mediaType->at("default"), "PLAIN_NORMAL");
    EXPECT_GT(mediaType->at("choices").size(), 5u);
    const nlohmann::json* pageSize = findByKey(escpr, "keyword", "PageSize");
    ASSERT_NE(pageSize, nullptr);
    const nlohmann::json& choices = pageSize->at("choices");
    EXPECT_TRUE(std::any_of(choices.begin(), choices.end(), [](const nlohmann::json& choice) {
        // A borderless page size may be recognised by its choice name or by its text, and either
        // one passes.
        return choice.at("choice").get<std::string>().find(".bl") != std::string::npos ||
               choice.at("text").get<std::string>().find("Borderless") != std::string::npos;
    })) << choices.dump();
    for (const nlohmann::json& choice : choices) {
        EXPECT_TRUE(choice.at("marked").is_number_integer());
        EXPECT_TRUE(choice.at("text").is_string());
    }
    const nlohmann::json photo = client.ppdOptions(PrivateCupsd::gutenprintQueue);
    EXPECT_NE(findByKey(photo, "keyword", "StpBorderless"), nullptr);
    EXPECT_NE(findByKey(client.ppdOptions(PrivateCupsd::pwgRasterQueue), "keyword", "PageSize"), nullptr);

    // A missing queue fails here with its own message and a libcups error message in userInfo.
    const auto error = failureOf([&] { client.ppdOptions("Zephrin_Missing"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), ZRCUPSErrorCode::cupsRequestFailed);
    EXPECT_EQ(error->description(), "Unable to retrieve printer PPD.");
    EXPECT_TRUE(error->userInfo().contains("cups_error_message"));
}

TEST_F(ZRCUPSClientScheduler, TemporaryPPDCopyIsDeletedWithItsOwner) {
    fs::path copy;
    {
        ZRCUPSConnection connection = ZRCUPSConnection::open();
        // fetch copies the queue's PPD through the open connection; the copy lasts as long as the
        // returned object.
        std::optional<ZRTemporaryPPDFile> ppd = ZRTemporaryPPDFile::fetch(connection.get(), PrivateCupsd::escprQueue);
        ASSERT_TRUE(ppd.has_value());
        copy = ppd->path();
        // symlink_status finds the path even if it is a link, without looking at the link's
        // target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(copy)));
        ASSERT_TRUE(ppd->text().has_value());
        EXPECT_TRUE(ppd->text()->starts_with("*PPD-Adobe"));
    }
    // Leaving the block destroyed the object and the connection, and the copy is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
}

TEST_F(ZRCUPSClientScheduler, UnparsablePPDIsRefusedAndItsCopyDeleted) {
    const std::string broken = "Zephrin_Broken_PPD";
    // The queue starts with a working driver PPD, which is then replaced by plain text.
    PrivateCupsd::shared().addQueue(broken, {"-m", "drv:///cupsfilters.drv/pwgrast.ppd"});
    PrivateCupsd::shared().replaceQueuePPD(broken, "this is not a PPD file\n");
    // libcups puts its PPD copies in TMPDIR; a folder of our own shows what stays behind.
    const char* previous = std::getenv("TMPDIR");
    // Keeps the old value so it can be put back exactly, whether it was unset or set.
    const std::string saved = previous == nullptr ? "" : previous;
    ::setenv("TMPDIR", directory.path().c_str(), 1);
    const auto error = failureOf([&] { client.ppdOptions(broken); });
    // Restored before the assertions, since a failing ASSERT returns early.
    if (previous == nullptr) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", saved.c_str(), 1);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), ZRCUPSErrorCode::invalidPPD);
    EXPECT_EQ(error->description(), "Unable to parse printer PPD.");
    // An empty folder shows that the copy of the broken PPD was removed after parsing failed.
    EXPECT_TRUE(fs::is_empty(directory.path()));
}

TEST_F(ZRCUPSClientScheduler, ValidatesAJobWithAllowedOptions) {
    const nlohmann::json result = client.validateJob(
        PrivateCupsd::pwgRasterQueue, "image/jpeg",
        {{"print-color-mode", "color"}, {"sides", "one-sided"}, {"orientation-requested", "portrait"}}, 2);
    // Two copies with three allowed options validate without error.
    EXPECT_EQ(result.at("validated"), true);
    EXPECT_EQ(result.at("ipp_status"), 0);
    EXPECT_EQ(result.at("ipp_status_message"), "successful-ok");
}

TEST_F(ZRCUPSClientScheduler, PrintsJPEGAndPDFAndReusesATaggedJobName) {
    const fs::path jpeg = directory.path() / "page-0.jpg";
    const fs::path pdf = directory.path() / "unit.pdf";
    testing::writeTestJPEG(jpeg);
    testing::writeTestPDF(pdf);
    const std::string raster = PrivateCupsd::pwgRasterQueue;
    // A name the scheduler already holds returns its old job, so each submission here gets a fresh
    // tagged name.
    const std::string photoName = testing::uniqueTaggedJobName("Holiday");

    const nlohmann::json first =
        client.submitFiles(raster, {jpeg.string()}, photoName, "image/jpeg", {{"print-color-mode", "color"}}, 1, true);
    EXPECT_EQ(first.at("idempotent-reuse"), false);
    EXPECT_EQ(first.at("printer-name"), raster);
    EXPECT_EQ(first.at("file-count"), 1);
    const std::int64_t jobID = first.at("job-id");
    ASSERT_GT(jobID, 0);
    // This job goes to another queue, so it takes no slot from the raster queue's limit.
    const nlohmann::json pdfJob = client.submitFiles(PrivateCupsd::escprQueue, {pdf.string()}, testing::uniqueTaggedJobName("Unit"),
                                                     "application/pdf", {{"MediaType", "PLAIN_NORMAL"}}, 1, true);

    EXPECT_EQ(waitUntilFinished(jobID).at("job-state"), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(waitUntilFinished(pdfJob.at("job-id")).at("job-state"), IPP_JSTATE_COMPLETED);
    // Both file-backed queues wrote some output for their jobs.
    EXPECT_GT(fs::file_size(PrivateCupsd::shared().outputFile(raster)), 0u);
    EXPECT_GT(fs::file_size(PrivateCupsd::shared().outputFile(PrivateCupsd::escprQueue)), 0u);

    // The same tagged name returns the finished job and takes no submission slot.
    for (int repeat = 0; repeat < 3; ++repeat) {
        const nlohmann::json again = client.submitFiles(raster, {jpeg.string()}, photoName, "image/jpeg", {}, 1, true);
        EXPECT_EQ(again.at("job-id"), jobID);
        EXPECT_EQ(again.at("idempotent-reuse"), true);
        EXPECT_EQ(again.at("job-state-string"), "completed");
    }
    // Together with the first job, these two fill the raster queue's three submit-files slots for
    // 30 seconds; the repeats took no slot, so the fourth submission is refused.
    client.submitFiles(raster, {jpeg.string()}, testing::uniqueTaggedJobName("Second"), "image/jpeg", {}, 1, true);
    client.submitFiles(raster, {jpeg.string()}, testing::uniqueTaggedJobName("Third"), "image/jpeg", {}, 1, true);
    const auto limited = failureOf(
        [&] { client.submitFiles(raster, {jpeg.string()}, testing::uniqueTaggedJobName("Fourth"), "image/jpeg", {}, 1, true); });
    ASSERT_TRUE(limited.has_value());
    EXPECT_EQ(limited->code(), ZRCUPSErrorCode::rateLimited);
    EXPECT_EQ(limited->userInfo().at("operation"), "submit-files");
    EXPECT_EQ(limited->userInfo().at("scope"), raster);
    EXPECT_EQ(limited->userInfo().at("window_seconds"), 30.0);
    EXPECT_EQ(limited->userInfo().at("max_count"), 3);

    const nlohmann::json completed = client.jobs(raster, "completed");
    // The finished job is listed under its tagged name, with its id, state, queue, format and
    // completion time.
    const nlohmann::json* listed = findByKey(completed, "job-name", photoName);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->at("job-id"), jobID);
    EXPECT_EQ(listed->at("job-state-string"), "completed");
    EXPECT_EQ(listed->at("printer-name"), raster);
    EXPECT_EQ(listed->at("document-format"), "image/jpeg");
    EXPECT_GT(listed->at("time-at-completed").get<std::int64_t>(), 0);
}

TEST_F(ZRCUPSClientScheduler, PrintsThroughTheSocketBackendToTheLoopbackPrinter) {
    const testing::VirtualPrinter printer;
    const std::string queue = "Zephrin_Loopback_PWG";
    // The queue's device is the virtual printer's socket URI, so the job goes through the socket
    // backend.
    PrivateCupsd::shared().addQueue(queue, {"-m", "drv:///cupsfilters.drv/pwgrast.ppd"}, printer.deviceURI());
    const fs::path jpeg = directory.path() / "page-0.jpg";
    testing::writeTestJPEG(jpeg);

    const nlohmann::json job = client.submitFiles(queue, {jpeg.string()}, testing::uniqueTaggedJobName("Loopback"),
                                                  "image/jpeg", {}, 1, true);

    EXPECT_EQ(waitUntilFinished(job.at("job-id")).at("job-state"), IPP_JSTATE_COMPLETED);
    // Waits for the printer to receive one job and returns its files; exactly one must arrive.
    const auto jobs = printer.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << PrivateCupsd::shared().errorLog();
    EXPECT_GT(fs::file_size(jobs.front()), 0u);
}

TEST_F(ZRCUPSClientScheduler, CancelsOnlyJobsWhoseNameCarriesTheCallersPrefix) {
    const std::string held = "Zephrin_Held";
    PrivateCupsd::shared().addQueue(held, {"-m", "drv:///cupsfilters.drv/pwgrast.ppd"});
    // Pausing the queue keeps the job pending, so it can still be cancelled.
    PrivateCupsd::shared().pauseQueue(held);
    const fs::path jpeg = directory.path() / "page-0.jpg";
    testing::writeTestJPEG(jpeg);
    const std::string jobName = testing::uniqueTaggedJobName("Lumeko photo");
    const std::int64_t jobID = client.submitFiles(held, {jpeg.string()}, jobName, "image/jpeg", {}, 1, true).at("job-id");

    const nlohmann::json active = client.jobs(held, "active");
    // active and not-completed give the same list.
    EXPECT_EQ(active, client.jobs(held, "not-completed"));
    const nlohmann::json* pending = findByKey(active, "job-name", jobName);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->at("job-state"), IPP_JSTATE_PENDING);
    EXPECT_EQ(pending->at("job-state-string"), "pending");

    // A limiter of its own means the bucket counts below count only this client's calls.
    ZRCUPSRateLimiter cancelLimiter;
    const ZRCUPSClient canceller(cancelLimiter);
    // The given prefix does not start the job's name, so the cancel is refused after the name was
    // read.
    const auto refused = failureOf([&] { canceller.cancelJob(held, jobID, "Other app"); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code(), ZRCUPSErrorCode::unsafeJob);
    EXPECT_EQ(refused->description(), "Refusing to cancel a job that is not owned by Zephrin.");
    EXPECT_EQ(refused->userInfo().at("job_name"), jobName);
    EXPECT_EQ(cancelLimiter.bucketCount(), 1u) << "only the job-attributes slot is taken";
    const nlohmann::json attributes = client.jobAttributes(jobID);
    EXPECT_EQ(attributes.at("job-state"), IPP_JSTATE_PENDING);
    // The scheduler keeps a job's name private to its owner; the client asks as the owner.
    EXPECT_EQ(attributes.value("job-name", ""), jobName);

    // This prefix does start the job's name, so the cancel goes through and takes a second bucket.
    canceller.cancelJob(held, jobID, "Lumeko photo");
    EXPECT_EQ(cancelLimiter.bucketCount(), 2u);
    EXPECT_EQ(waitUntilFinished(jobID).at("job-state"), IPP_JSTATE_CANCELED);
    // A finished job stays in the queue's history and is still the answer to its tagged name.
    const nlohmann::json reused = client.submitFiles(held, {jpeg.string()}, jobName, "image/jpeg", {}, 1, true);
    EXPECT_EQ(reused.at("job-id"), jobID);
    EXPECT_EQ(reused.at("job-state-string"), "canceled");
}

TEST_F(ZRCUPSClientScheduler, FindsNoDevicesAndCannotDeleteAMissingQueue) {
    // The private scheduler's only backend is socket, which names its scheme and scans nothing.
    const nlohmann::json devices = client.availableDevices(1);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].at("device-uri"), "socket");
    // Deleting a queue CUPS lacks gets past the permission and name checks and fails at CUPS with
    // not-found.
    const auto error = failureOf([&] { client.deleteManagedQueue("Zephrin_Missing", true); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), ZRCUPSErrorCode::cupsRequestFailed);
    EXPECT_EQ(error->userInfo().at("ipp_status"), IPP_STATUS_ERROR_NOT_FOUND);
}

} // namespace
} // namespace zephrin
