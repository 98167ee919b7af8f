/*
 * Exercises CUPSPrintSystemAdapter against the private CUPS scheduler that PrivateCupsd runs:
 * submitting and reusing jobs, validating, cancelling, listing jobs and progress, reading driver
 * option records and listing resolved queues. portFailureOf turns a call into the
 * PrintSystemPortError code it throws, which lets the tests tell the port's own errors apart from
 * ZRCUPSError values that pass through unchanged. Each test gets two adapters: adapter, whose
 * client is built from limiter, and pollAdapter, whose limiter runs on a clock that moves a day
 * forward on every reading, so the polling in finishedJobIDs stays apart from limiter's buckets.
 */
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortError.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSPrintSystemAdapter.hpp"
#include "Support/FakePrintSystemPort.hpp"
#include "Support/PrintTestDocuments.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

namespace zephrin {
namespace {

using testing::PrivateCupsd;
using testing::TemporaryDirectory;
using PortCode = PrintSystemPortError::Code;
using testing::jobIDsOf;

// Any exception other than PrintSystemPortError propagates, which is how the tests below see
// ZRCUPSError escape.
template <typename Call>
std::optional<PortCode> portFailureOf(Call&& call) {
    try {
        call();
    } catch (const PrintSystemPortError& error) {
        return error.code();
    }
    return std::nullopt;
}

class CUPSPrintSystemAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts or reuses the shared scheduler; this has to run before the reset below so that
        // libcups reads the server name again after it.
        PrivateCupsd::shared();
        // libcups keeps the server name per thread once read; forget one read before CUPS_SERVER was set.
        cupsSetServer(nullptr);
    }

    // The queue's job ids in the scope (printed ones by default) once the job has left the unfinished
    // ones; a bounded wait.
    std::set<std::string> finishedJobIDs(const std::string& queueName, const std::string& jobID,
                                         PrintSystemJobQueryScope scope = PrintSystemJobQueryScope::completed) {
        // At most 600 polls 100 ms apart, so roughly a minute before the test gives up.
        for (int attempt = 0; attempt < 600; ++attempt) {
            const std::set<std::string> active = jobIDsOf(pollAdapter.jobs(queueName, PrintSystemJobQueryScope::active));
            // The requested scope is listed only once the job has left the active list.
            if (active.count(jobID) == 0) return jobIDsOf(pollAdapter.jobs(queueName, scope));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "job " << jobID << " did not finish: " << PrivateCupsd::shared().errorLog();
        return {};
    }

    TemporaryDirectory directory;
    // Tests read its bucketCount to see whether a call got as far as the rate limit; zero means it
    // was refused first.
    ZRCUPSRateLimiter limiter;
    // The adapter's resolver returns this vector; the validation test compares queueIdentities
    // against it.
    std::vector<PrintSystemQueueIdentity> resolvedQueues{{"Zephrin_PWG_Raster", "Raster", "Generic", "file:/dev/null"}};
    CUPSPrintSystemAdapter adapter{std::make_shared<ZRCUPSClient>(limiter), [this] { return resolvedQueues; }};
    std::chrono::steady_clock::time_point pollTime{};
    // Every reading adds 24 hours to pollTime, so each admission sees a day gone by since the last
    // one.
    ZRCUPSRateLimiter pollLimiter{[this] { return pollTime += std::chrono::hours(24); }};
    // No queue resolver is given; pollAdapter is only used for job listings.
    CUPSPrintSystemAdapter pollAdapter{std::make_shared<ZRCUPSClient>(pollLimiter), nullptr};
};

TEST_F(CUPSPrintSystemAdapterTest, SubmitsDocumentsOfOneTrimmedFormatAndReusesTheJob) {
    const std::string queue = PrivateCupsd::pwgRasterQueue;
    const std::string first = (directory.path() / "page-0.pdf").string();
    const std::string second = (directory.path() / "page-1.pdf").string();
    testing::writeTestPDF(first);
    testing::writeTestPDF(second);
    // The second format, once its leading space and trailing newline are trimmed, equals the
    // first, so the set counts as one format.
    const std::vector<PrintSystemPreparedDocument> documents = {{first, "application/pdf"}, {second, " application/pdf\n"}};

    // A fresh tagged name, so the first submission cannot match a job left over from an earlier
    // run.
    const std::string jobName = testing::uniqueTaggedJobName("Album");
    const PrintSystemSubmissionReceipt receipt =
        adapter.submitDocuments(queue, documents, jobName, {{"print-color-mode", "color"}}, 1, true);
    EXPECT_FALSE(receipt.idempotentReuse);
    EXPECT_GT(std::stoll(receipt.jobID), 0);
    EXPECT_EQ(finishedJobIDs(queue, receipt.jobID).count(receipt.jobID), 1u);

    // Same name and documents with different options: the expected receipt carries the first job's
    // id and marks it as a reuse.
    const PrintSystemSubmissionReceipt again =
        adapter.submitDocuments(queue, documents, jobName, {}, 1, true);
    EXPECT_EQ(again, (PrintSystemSubmissionReceipt{receipt.jobID, true}));
}

TEST_F(CUPSPrintSystemAdapterTest, DocumentFaultsAreRefusedBeforeCUPSAndClientErrorsPassThrough) {
    const std::string pdf = (directory.path() / "unit.pdf").string();
    testing::writeTestPDF(pdf);
    const std::string queue = PrivateCupsd::pwgRasterQueue;
    const std::string name = testing::uniqueTaggedJobName("Mixed");
    // Empty set, blank format and mixed formats are each refused with a port code before any
    // bucket is touched, as the count check below shows.
    EXPECT_EQ(portFailureOf([&] { adapter.submitDocuments(queue, {}, name, {}, 1, true); }), PortCode::emptyDocumentSet);
    EXPECT_EQ(portFailureOf([&] { adapter.submitDocuments(queue, {{pdf, " \n"}}, name, {}, 1, true); }),
              PortCode::invalidDocumentFormat);
    EXPECT_EQ(portFailureOf([&] {
                  adapter.submitDocuments(queue, {{pdf, "image/jpeg"}, {pdf, "application/pdf"}}, name, {}, 1, true);
              }),
              PortCode::mixedDocumentFormats);
    EXPECT_EQ(limiter.bucketCount(), 0u);

    try {
        // image/gif passes the port's own checks but the client refuses it; its ZRCUPSError
        // reaches the caller unconverted.
        adapter.submitDocuments(queue, {{pdf, "image/gif"}}, name, {}, 1, true);
        FAIL() << "an unsafe format reached CUPS";
    } catch (const ZRCUPSError& error) {
        EXPECT_EQ(error.codeValue(), 4);
        EXPECT_EQ(error.description(), "Unsafe document format.");
    }
    EXPECT_THROW(adapter.validateJob("bad/queue", "application/pdf", {}, 1), ZRCUPSError);
}

TEST_F(CUPSPrintSystemAdapterTest, JobIdentifiersMustParseBeforeCUPSIsAsked) {
    // Rejected ids: empty, leading space, trailing letter, zero, negative, one past 2147483647 and
    // a value far past it.
    for (const std::string& id : {std::string(), std::string(" 12"), std::string("12a"), std::string("0"),
                                  std::string("-3"), std::string("2147483648"), std::string("99999999999999999999")}) {
        EXPECT_EQ(portFailureOf([&] { adapter.cancelJob(PrivateCupsd::pwgRasterQueue, id, "Album"); }),
                  PortCode::invalidJobID)
            << id;
        EXPECT_EQ(portFailureOf([&] { adapter.jobProgress(id, 1, "queued"); }), PortCode::invalidJobID) << id;
    }
    // None of the bad ids reached the rate limit.
    EXPECT_EQ(limiter.bucketCount(), 0u);
    // "+12" means job 12, which this scheduler does not have: the failure comes from CUPS.
    EXPECT_EQ(portFailureOf([&] { adapter.jobProgress("+12345", 1, "queued"); }), PortCode::jobProgressUnavailable);
    // The same unknown job makes cancelJob let the client's error through, whereas jobProgress
    // turns it into a port code.
    EXPECT_THROW(adapter.cancelJob(PrivateCupsd::pwgRasterQueue, "+12345", "Album"), ZRCUPSError);
}

TEST_F(CUPSPrintSystemAdapterTest, CancelsOurPendingJobAndReportsNoProgressForIt) {
    const std::string held = "Zephrin_Adapter_Held";
    // A raster queue that is paused at once keeps the submitted job pending, so it can be seen
    // active and then cancelled.
    PrivateCupsd::shared().addQueue(held, {"-m", "drv:///cupsfilters.drv/pwgrast.ppd"});
    PrivateCupsd::shared().pauseQueue(held);
    const std::string pdf = (directory.path() / "unit.pdf").string();
    testing::writeTestPDF(pdf);
    const std::string jobID =
        adapter.submitDocuments(held, {{pdf, "application/pdf"}}, testing::uniqueTaggedJobName("Zephrin unit"), {}, 1, true)
            .jobID;
    EXPECT_EQ(jobIDsOf(adapter.jobs(held, PrintSystemJobQueryScope::active)), std::set<std::string>{jobID});
    // A queued job still waiting reports no progress.
    EXPECT_EQ(adapter.jobProgress(jobID, 1, "queued"), std::nullopt);

    // Cancelling under a job name that does not match is refused.
    EXPECT_THROW(adapter.cancelJob(held, jobID, "Someone else"), ZRCUPSError);
    adapter.cancelJob(held, jobID, "Zephrin unit");
    // Cancelled, it is among the jobs CUPS ended without printing them, never among the printed ones.
    EXPECT_EQ(finishedJobIDs(held, jobID, PrintSystemJobQueryScope::unprinted).count(jobID), 1u);
    EXPECT_EQ(jobIDsOf(pollAdapter.jobs(held, PrintSystemJobQueryScope::completed)).count(jobID), 0u);
}

TEST_F(CUPSPrintSystemAdapterTest, ClientFailuresBecomeThePortsOwnErrors) {
    EXPECT_EQ(portFailureOf([&] { adapter.driverOptionRecords("Zephrin_Missing"); }), PortCode::driverOptionsUnavailable);
    // CUPS's answer that it has no such queue is told apart from a listing that failed.
    for (const PrintSystemJobQueryScope scope : {PrintSystemJobQueryScope::active, PrintSystemJobQueryScope::finished})
        EXPECT_EQ(portFailureOf([&] { adapter.jobs("Zephrin_Missing", scope); }), PortCode::queueNotFound);
    // A rate-limited listing is reported as the port's error, not as the limit.
    for (int call = 0; call < 240; ++call) limiter.admit("jobs", PrivateCupsd::pwgRasterQueue, 240, 60);
    EXPECT_EQ(portFailureOf([&] { adapter.jobs(PrivateCupsd::pwgRasterQueue, PrintSystemJobQueryScope::active); }),
              PortCode::jobQueryUnavailable);

    // The bucket filled above is keyed by jobs and the raster queue, so this read on another queue
    // still reaches CUPS.
    const std::vector<PrintSystemRecord> records = adapter.driverOptionRecords(PrivateCupsd::escprQueue);
    const auto mediaType = std::find_if(records.begin(), records.end(),
                                        [](const PrintSystemRecord& record) { return record.at("keyword") == "MediaType"; });
    ASSERT_NE(mediaType, records.end());
    EXPECT_TRUE(mediaType->at("choices").is_array());
    EXPECT_TRUE(mediaType->contains("default") && mediaType->contains("text"));
}

TEST_F(CUPSPrintSystemAdapterTest, ValidatesWithCopiesRaisedToOneAndListsResolvedQueues) {
    const PrintSystemRecord validation =
        adapter.validateJob(PrivateCupsd::pwgRasterQueue, "application/pdf", {{"print-scaling", "fill"}}, 0);
    EXPECT_EQ(validation.at("validated"), true);
    EXPECT_EQ(validation.at("ipp_status"), 0);

    EXPECT_EQ(adapter.queueIdentities(), resolvedQueues);
    // The resolver's exception reaches the caller as the same std::runtime_error, not as a port
    // error.
    CUPSPrintSystemAdapter failing(std::make_shared<ZRCUPSClient>(limiter), []() -> std::vector<PrintSystemQueueIdentity> {
        throw std::runtime_error("lpstat failed");
    });
    EXPECT_THROW(failing.queueIdentities(), std::runtime_error);
}

} // namespace
} // namespace zephrin
