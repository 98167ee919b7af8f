/*
 * Tests the PrintSystemPortRules helpers: parsing job IDs, checking document formats, reading job
 * IDs from result records, filtering jobs by query scope and building submission receipts. It also
 * checks the fixed PrintSystemPortError texts and a FakePrintSystemPort used through the
 * PrintSystemPort interface. portErrorOf turns a call into the port error code it threw, so table
 * cases can assert the exact failure. The fixture tests drive the fake through submit, progress,
 * cancel and listing, and use callCount to show that bad input is refused before the fake's
 * operation runs.
 */
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortError.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortRules.hpp"
#include "Support/FakePrintSystemPort.hpp"
#include "ZephrinCUPSKit/ZRCUPSError.hpp"

#include <gtest/gtest.h>

#include <set>

namespace zephrin {
namespace {

using Code = PrintSystemPortError::Code;
using testing::FakePrintSystemPort;
using testing::jobIDsOf;

// The port error code the call threw, or none when it threw nothing or something else.
template <class Call>
std::optional<Code> portErrorOf(Call call) {
    // Any other exception, such as ZRCUPSError or std::runtime_error, yields nullopt just as a
    // call that throws nothing does, so a nullopt result cannot tell the two apart.
    try {
        call();
    } catch (const PrintSystemPortError& error) {
        return error.code();
    } catch (...) {
    }
    return std::nullopt;
}

// parseJobID accepts only positive decimal numbers that fit a signed 32-bit int, with one optional
// plus and leading zeros allowed, so 2147483647 passes and 2147483648 fails. Empty text, trailing
// letters, inner or leading spaces, a doubled sign and a bare plus are rejected with invalidJobID.
TEST(PrintSystemPortRulesTest, AcceptsOnlyCUPSJobIdentifiers) {
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases{
        {"12", 12},           {"+12", 12},           {"007", 7},          {"2147483647", 2147483647},
        {"", std::nullopt},   {"0", std::nullopt},   {"-1", std::nullopt}, {"2147483648", std::nullopt},
        {"12a", std::nullopt}, {"1 2", std::nullopt}, {" 12", std::nullopt}, {"++12", std::nullopt},
        {"+", std::nullopt},  {"12345678901234567890", std::nullopt}, {"-9223372036854775808", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        if (expected) {
            EXPECT_EQ(PrintSystemPortRules::parseJobID(text), *expected) << text;
        } else {
            // The init-capture is used because a lambda cannot capture a structured binding
            // directly before C++20.
            EXPECT_EQ(portErrorOf([&text = text] { PrintSystemPortRules::parseJobID(text); }), Code::invalidJobID) << text;
        }
    }
}

// The shared format is returned after trimming surrounding whitespace, so a leading space and a
// trailing newline both reduce to image/jpeg. A lone whitespace-only format is invalid. Formats
// that differ after trimming count as mixed, even when the difference is only letter case or one
// format being empty.
TEST(PrintSystemPortRulesTest, ChecksDocumentsBeforeSubmitting) {
    using Documents = std::vector<PrintSystemPreparedDocument>;
    EXPECT_EQ(PrintSystemPortRules::checkedCommonDocumentFormat(Documents{{"/a", " image/jpeg"}, {"/b", "image/jpeg\n"}}), "image/jpeg");
    const std::vector<std::pair<Documents, Code>> failures{
        {{}, Code::emptyDocumentSet},
        {{{"/a", " \t\n"}}, Code::invalidDocumentFormat},
        {{{"/a", "image/jpeg"}, {"/b", "application/pdf"}}, Code::mixedDocumentFormats},
        {{{"/a", "image/jpeg"}, {"/b", "IMAGE/JPEG"}}, Code::mixedDocumentFormats},
        {{{"/a", "image/jpeg"}, {"/b", ""}}, Code::mixedDocumentFormats},
    };
    for (const auto& [documents, code] : failures)
        EXPECT_EQ(portErrorOf([&documents = documents] { PrintSystemPortRules::checkedCommonDocumentFormat(documents); }), code)
            << ::testing::PrintToString(documents.size());
}

// jobIDFromRecord accepts a positive integer, a whole-valued double, or a decimal string with an
// optional plus, and returns the text without the sign. Fractions, zero, negatives, 4294967296,
// letters, booleans, null, a missing key and a non-object all give nullopt instead of throwing.
TEST(PrintSystemPortRulesTest, ReadsJobIdentifiersOfResultRecords) {
    const std::vector<std::pair<nlohmann::json, std::optional<std::string>>> cases{
        {{{"job-id", 42}}, "42"},
        {{{"job-id", 42.0}}, "42"},
        {{{"job-id", "42"}}, "42"},
        {{{"job-id", "+42"}}, "42"},
        {{{"job-id", 42.5}}, std::nullopt},
        {{{"job-id", 0}}, std::nullopt},
        {{{"job-id", -3}}, std::nullopt},
        {{{"job-id", 4294967296LL}}, std::nullopt},
        {{{"job-id", "abc"}}, std::nullopt},
        {{{"job-id", true}}, std::nullopt},
        {{{"job-id", nullptr}}, std::nullopt},
        {nlohmann::json::object(), std::nullopt},
        {nlohmann::json::array(), std::nullopt},
    };
    for (const auto& [record, expected] : cases) EXPECT_EQ(PrintSystemPortRules::jobIDFromRecord(record), expected) << record;

    // The record without a job-id is dropped; comparing as a set hides whether 7 and 7.0 both
    // stay.
    EXPECT_EQ(jobIDsOf(PrintSystemPortRules::jobs({{{"job-id", 7}}, {{"job-id", 9}}, {{"job-name", "no id"}}, {{"job-id", 7.0}}},
                                                  PrintSystemJobQueryScope::active)),
              (std::set<std::string>{"7", "9"}));
}

// CUPS lists cancelled and aborted jobs among its completed ones: only a job in state completed printed.
TEST(PrintSystemPortRulesTest, AJobCUPSCancelledOrAbortedIsNoCompletedJob) {
    // Record 4 has no job-state, yet it counts as completed. Completed and unprinted split the
    // four records two and two, while active and finished both keep all four, so jobs filters by
    // state only for those first two scopes.
    const std::vector<PrintSystemRecord> finished = {{{"job-id", 1}, {"job-state", 9}}, {{"job-id", 2}, {"job-state", 8}},
                                                     {{"job-id", 3}, {"job-state", 7}}, {{"job-id", 4}}};
    EXPECT_EQ(jobIDsOf(PrintSystemPortRules::jobs(finished, PrintSystemJobQueryScope::completed)), (std::set<std::string>{"1", "4"}));
    EXPECT_EQ(jobIDsOf(PrintSystemPortRules::jobs(finished, PrintSystemJobQueryScope::unprinted)), (std::set<std::string>{"2", "3"}));
    EXPECT_EQ(PrintSystemPortRules::jobs(finished, PrintSystemJobQueryScope::active).size(), 4u);
    EXPECT_EQ(PrintSystemPortRules::jobs(finished, PrintSystemJobQueryScope::finished).size(), 4u);
    // All three of these scopes ask CUPS for its completed list. Unprinted has its own failure
    // name, while finished reports under the completed one.
    for (const PrintSystemJobQueryScope scope : {PrintSystemJobQueryScope::completed, PrintSystemJobQueryScope::unprinted,
                                                 PrintSystemJobQueryScope::finished})
        EXPECT_EQ(cupsWhichJobs(scope), "completed");
    EXPECT_EQ(failureOperationName(PrintSystemJobQueryScope::unprinted), "jobIDs.unprinted");
    EXPECT_EQ(failureOperationName(PrintSystemJobQueryScope::finished), "jobIDs.completed");
}

// The reuse flag is true only for a JSON boolean true, so the string yes reads as false. A
// missing, zero or non-numeric job-id throws invalidJobID instead of producing a receipt.
TEST(PrintSystemPortRulesTest, SubmitResultWithoutUsableJobIDIsAFailure) {
    EXPECT_EQ(PrintSystemPortRules::submissionReceipt({{"job-id", 42}}), (PrintSystemSubmissionReceipt{"42", false}));
    EXPECT_EQ(PrintSystemPortRules::submissionReceipt({{"job-id", 42}, {"idempotent-reuse", true}}),
              (PrintSystemSubmissionReceipt{"42", true}));
    EXPECT_EQ(PrintSystemPortRules::submissionReceipt({{"job-id", 42}, {"idempotent-reuse", "yes"}}),
              (PrintSystemSubmissionReceipt{"42", false}));
    for (const nlohmann::json& result : {nlohmann::json::object(), nlohmann::json{{"job-id", 0}}, nlohmann::json{{"job-id", "x"}}})
        EXPECT_EQ(portErrorOf([&] { PrintSystemPortRules::submissionReceipt(result); }), Code::invalidJobID) << result;
}

// description() and what() return the same fixed message for every code, so callers may show
// either.
TEST(PrintSystemPortErrorTest, EveryCaseDescribesItselfWithItsFixedText) {
    const std::vector<std::pair<Code, std::string>> cases{
        {Code::invalidJobID, "当前任务号无效，无法安全操作打印任务。"},
        {Code::emptyDocumentSet, "当前打印任务没有可提交的文档。"},
        {Code::invalidDocumentFormat, "当前打印任务的文档格式无效。"},
        {Code::mixedDocumentFormats, "当前打印任务包含多种文档格式，无法安全提交。"},
        {Code::driverOptionsUnavailable, "当前无法读取打印机驱动能力。"},
        {Code::jobQueryUnavailable, "当前无法读取打印任务队列。"},
        {Code::jobProgressUnavailable, "当前无法读取打印任务进度。"},
        {Code::queueNotFound, "CUPS 中已没有这个打印队列。"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(PrintSystemPortError(code).description(), text);
        EXPECT_STREQ(PrintSystemPortError(code).what(), text.c_str());
    }
    EXPECT_EQ(cupsWhichJobs(PrintSystemJobQueryScope::active), "not-completed");
    EXPECT_EQ(failureOperationName(PrintSystemJobQueryScope::completed), "jobIDs.completed");
}

// port is a base-class reference to fake, so tests call the interface while still using the fake's
// controls. It is declared after fake, so it binds to an already constructed member. The second
// document's leading space checks that the stored format is trimmed.
class FakePrintSystemPortTest : public ::testing::Test {
protected:
    FakePrintSystemPort fake;
    PrintSystemPort& port = fake;
    const std::vector<PrintSystemPreparedDocument> jpegs{{"/spool/page-1.jpg", "image/jpeg"}, {"/spool/page-2.jpg", " image/jpeg"}};
};

TEST_F(FakePrintSystemPortTest, FollowsAJobFromSubmissionToCancel) {
    // The first submission gets job 1. Submitting again under the same job name returns job 1
    // flagged as reuse, even with different options and copies.
    const auto receipt = port.submitDocuments("Office", jpegs, "Photos [ZR-0123456789ab]", {{"media", "A4"}}, 2, true);
    EXPECT_EQ(receipt, (PrintSystemSubmissionReceipt{"1", false}));
    EXPECT_EQ(fake.job(1)->documentFormat, "image/jpeg");
    EXPECT_EQ(port.submitDocuments("Office", jpegs, "Photos [ZR-0123456789ab]", {}, 1, true), (PrintSystemSubmissionReceipt{"1", true}));
    EXPECT_EQ(jobIDsOf(port.jobs("Office", PrintSystemJobQueryScope::active)), std::set<std::string>{"1"});
    EXPECT_TRUE(port.jobs("Office", PrintSystemJobQueryScope::completed).empty());

    // Without impression attributes the fake reports no progress. Once they are set, "+1" is read
    // like "1", and progress shows 1 of 2 pages.
    EXPECT_FALSE(port.jobProgress("1", 2, "printing").has_value());
    fake.setJobAttributes(1, {{"job-impressions-completed", 1}, {"job-impressions", 2}});
    EXPECT_EQ(port.jobProgress("+1", 2, "printing"), (PrintSystemJobProgressSnapshot{1, 2, "page", "printing"}));

    // Cancelling with a different job name throws runtime_error and leaves the job untouched; the
    // name Photos cancels it. The cancelled job then lists only under unprinted.
    EXPECT_THROW(port.cancelJob("Office", "1", "Other"), std::runtime_error);
    EXPECT_FALSE(fake.job(1)->canceled);
    port.cancelJob("Office", "1", "Photos");
    // As CUPS lists it: finished, yet not printed.
    EXPECT_EQ(jobIDsOf(port.jobs("Office", PrintSystemJobQueryScope::unprinted)), std::set<std::string>{"1"});
    EXPECT_TRUE(port.jobs("Office", PrintSystemJobQueryScope::completed).empty());
    EXPECT_TRUE(port.jobs("Office", PrintSystemJobQueryScope::active).empty());
}

// Each malformed ID fails with invalidJobID while both call counts stay zero, which shows the
// check runs before the fake's operation. An injected runtime_error becomes jobQueryUnavailable
// for jobs, but passes through unchanged for submitDocuments.
TEST_F(FakePrintSystemPortTest, RefusesBadIdentifiersBeforeReachingCUPSAndMapsFailures) {
    for (const char* jobID : {"", "1x", "0", "12345678901234567890"}) {
        EXPECT_EQ(portErrorOf([&] { port.cancelJob("Office", jobID, "Photos"); }), Code::invalidJobID) << jobID;
        EXPECT_EQ(portErrorOf([&] { port.jobProgress(jobID, std::nullopt, "queued"); }), Code::invalidJobID) << jobID;
    }
    EXPECT_EQ(fake.callCount(FakePrintSystemPort::Operation::cancelJob), 0);
    EXPECT_EQ(fake.callCount(FakePrintSystemPort::Operation::jobProgress), 0);

    const auto cupsDown = std::make_exception_ptr(std::runtime_error("cups unavailable"));
    fake.failOperation(FakePrintSystemPort::Operation::jobs, cupsDown);
    EXPECT_EQ(portErrorOf([&] { port.jobs("Office", PrintSystemJobQueryScope::active); }), Code::jobQueryUnavailable);
    EXPECT_EQ(portErrorOf([&] { port.driverOptionRecords("Unknown"); }), Code::driverOptionsUnavailable);
    fake.failOperation(FakePrintSystemPort::Operation::submitDocuments, cupsDown);
    EXPECT_THROW(port.submitDocuments("Office", jpegs, "Photos [ZR-1]", {}, 1, true), std::runtime_error);

    fake.clearFailure(FakePrintSystemPort::Operation::submitDocuments);
    // A submit result without a job-id makes submitDocuments throw invalidJobID, the same rule
    // submissionReceipt applies.
    fake.setSubmitResult({{"job-name", "Photos [ZR-1]"}});
    EXPECT_EQ(portErrorOf([&] { port.submitDocuments("Office", jpegs, "Photos [ZR-1]", {}, 1, true); }), Code::invalidJobID);
}

// The print-scaling value stretch is refused with ZRCUPSError unsafeOption by both validateJob and
// submitDocuments while their call counts stay zero; Fill passes. codeOf lets any other exception
// escape, which fails the test.
TEST_F(FakePrintSystemPortTest, RefusesWhatTheCUPSSafetyGateRefusesBeforeReachingCUPS) {
    const PrintSystemOptions unsafe{{"print-scaling", "stretch"}};
    const auto codeOf = [](const auto& call) -> std::optional<ZRCUPSErrorCode> {
        try {
            call();
        } catch (const ZRCUPSError& error) {
            return error.code();
        }
        return std::nullopt;
    };
    EXPECT_EQ(codeOf([&] { port.validateJob("Office", "image/jpeg", unsafe, 1); }), ZRCUPSErrorCode::unsafeOption);
    EXPECT_EQ(codeOf([&] { port.submitDocuments("Office", jpegs, "Photos [ZR-1]", unsafe, 1, true); }), ZRCUPSErrorCode::unsafeOption);
    EXPECT_EQ(fake.callCount(FakePrintSystemPort::Operation::validateJob), 0);
    EXPECT_EQ(fake.callCount(FakePrintSystemPort::Operation::submitDocuments), 0);
    EXPECT_EQ(codeOf([&] { port.validateJob("Office", "image/jpeg", {{"print-scaling", "Fill"}}, 1); }), std::nullopt);
}

} // namespace
} // namespace zephrin
