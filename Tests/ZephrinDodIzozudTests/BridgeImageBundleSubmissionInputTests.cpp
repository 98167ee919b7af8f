/*
 * Tests for BridgeImageBundleSubmissionInput, which checks a request envelope (token, then content
 * type, then body size), reads print-ticket intent, job name and validation claim from headers,
 * parses multipart parameters and headers, and parses an image bundle into page files in a staging
 * folder. One shared `input` object serves every test. `withHeaders` builds envelopes that pass by
 * default, so each test changes only the header it examines. `ImageBundleParseTest` gives each
 * parse test its own temporary staging folder. The last test uses the sanitizer's allocator hooks
 * to bound the largest allocation made while parsing a 100 MiB spooled body.
 */
#include "ZephrinBridgeShared/Support/Base64.hpp"
#include "ZephrinCUPSKit/ZRCUPSText.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeImageBundleSubmissionInput.hpp"
#include "ImageBundleTestRequests.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/SkipUnlessCI.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>

// The allocator hooks of the sanitizer runtime; absent (null) in builds without it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                          void (*freeHook)(const volatile void*)) __attribute__((weak));

namespace zephrin {
namespace {

using testing::ImageBundleRequest;
using testing::jpegPage;
using Case = BridgeError::Case;

// A type of its own so the token check can be told apart from a BridgeError; `bridgeErrorOf` does
// not catch it, so the test must expect it explicitly.
struct TokenRefused : std::runtime_error {
    TokenRefused() : std::runtime_error("token refused") {}
};

// The checker refuses any token other than "token", absent included. The envelope rows show 1'000
// acting as the body byte limit (1000 passes, 1001 is too large), and the copies rows show 9
// acting as the copy cap ("12" reads back as 9).
const BridgeImageBundleSubmissionInput input(
    [](const std::optional<std::string>& token) {
        if (token != "token") throw TokenRefused();
    },
    1'000, 9);

// The case of the BridgeError the call throws; fails the test when it throws none.
std::optional<Case> bridgeErrorOf(const std::function<void()>& call, std::string* text = nullptr) {
    // Only BridgeError is caught; any other exception, such as TokenRefused, propagates out of the
    // test body.
    try {
        call();
    } catch (const BridgeError& error) {
        if (text) *text = error.what();
        return error.errorCase();
    }
    // No error yields nullopt, so table rows can use nullopt to mean "accepted".
    return std::nullopt;
}

// `emplace` never overwrites a key already present, so caller-given headers win over these valid
// defaults; e.g. passing token "other" keeps "other".
PrintApplicationRequestEnvelope withHeaders(std::map<std::string, std::string> headers, std::string body = "") {
    headers.emplace("x-zephrin-bridge-token", "token");
    headers.emplace("x-zephrin-queue", "Office");
    headers.emplace("content-type", "multipart/form-data; boundary=b");
    return {std::move(headers), HTTPBody(std::move(body))};
}

TEST(BridgeImageBundleSubmissionInputTest, EnvelopeCheckTakesTokenThenContentTypeThenSize) {
    // A bad token is refused even though the content type and body are valid, so the token check
    // runs before the others.
    EXPECT_THROW(input.validateImageBundleRequestEnvelope(withHeaders({{"x-zephrin-bridge-token", "other"}})), TokenRefused);
    struct Row {
        std::string contentType;
        std::size_t bodySize;
        std::optional<Case> expected;
    };
    // Rows show the media type matched case-insensitively with surrounding spaces trimmed, and
    // that a missing boundary parameter still passes here; it only fails later, at parse time. The
    // last row pairs a wrong type with an oversized body and expects the type error, so type is
    // checked before size.
    const std::vector<Row> rows{
        {" Multipart/Form-Data; Boundary=AbC ", 10, std::nullopt},
        {"multipart/form-data; xboundary=1", 10, std::nullopt},
        {"multipart/mixed; boundary=x", 10, Case::unsupportedContentType},
        {"multipart/form-data", 10, Case::unsupportedContentType},
        {"", 10, Case::unsupportedContentType},
        {"multipart/form-data; boundary=x", 1'000, std::nullopt},
        {"multipart/form-data; boundary=x", 1'001, Case::requestTooLarge},
        {"text/plain", 1'001, Case::unsupportedContentType},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.contentType + " " + std::to_string(row.bodySize));
        EXPECT_EQ(bridgeErrorOf([&] { input.validateImageBundleRequestEnvelope(withHeaders({{"content-type", row.contentType}},
                                                                                            std::string(row.bodySize, 'x'))); }),
                  row.expected);
    }
}

TEST(BridgeImageBundleSubmissionInputTest, ReadsTheIntentWithItsDefaultsAndBounds) {
    // With only a queue header, the queue is trimmed and every other field falls to its default:
    // one copy, both flags false, "pageCanvas", "image/jpeg".
    const PrintApplicationTicketIntent defaults = input.printTicketIntent(withHeaders({{"x-zephrin-queue", "  Office \n"}}));
    EXPECT_EQ(defaults, (PrintApplicationTicketIntent{"Office", "", "", "", 1, false, false, "pageCanvas", "image/jpeg", {}, std::nullopt,
                                                      std::nullopt}));
    // Text values are trimmed, and a blank submission id becomes "". The flags compare the raw
    // value: "1" turns borderless on, but " 1" with a leading space leaves physical page scaling
    // off.
    const PrintApplicationTicketIntent full = input.printTicketIntent(withHeaders({{"x-zephrin-paper-size", " fourBySix "},
                                                                                   {"x-zephrin-use-borderless", "1"},
                                                                                   {"x-zephrin-requires-physical-page-scaling", " 1"},
                                                                                   {"x-zephrin-submission-id", "  "},
                                                                                   {"x-zephrin-config-version", " v3 "},
                                                                                   {"x-zephrin-document-format", " application/pdf "}}));
    EXPECT_EQ(full.paperSize, "fourBySix");
    EXPECT_TRUE(full.usesBorderlessMedia);
    EXPECT_FALSE(full.requiresPhysicalPageScaling);
    EXPECT_EQ(full.submissionID, "");
    EXPECT_EQ(full.configVersion, "v3");
    EXPECT_EQ(full.documentFormat, "application/pdf");

    // An empty or all-blank queue counts as missing, not as an empty name.
    for (const std::string queue : {"", "  "}) EXPECT_EQ(bridgeErrorOf([&] { input.printTicketIntent(withHeaders({{"x-zephrin-queue", queue}})); }),
                                                          Case::missingQueueHeader);
    // Only digits, with at most one leading '+', parse. A leading space, zero, a negative, a bad
    // sign, trailing text or an overflowing value all fall back to 1, and values above the cap
    // clamp to 9.
    const std::vector<std::pair<std::string, std::int64_t>> copies{{"", 1}, {"0", 1}, {"-4", 1}, {"abc", 1}, {" 2", 1}, {"+2", 2},
                                                                   {"3", 3}, {"12", 9}, {"99999999999999999999", 1}, {"2x", 1}, {"+-2", 1}, {"++2", 1}, {"-", 1}};
    for (const auto& [value, expected] : copies) {
        SCOPED_TRACE("copies " + value);
        EXPECT_EQ(input.printTicketIntent(withHeaders({{"x-zephrin-copies", value}})).copies, expected);
    }
}

// Text that is not UTF-8 cannot reach a ticket, a record or a reply: the request is malformed, for the
// resolve-ticket route, the dry run and the real submission alike.
TEST(BridgeImageBundleSubmissionInputTest, TextHeadersThatAreNotUTF8AreAMalformedRequest) {
    // The bytes 0xff and 0xfe never occur in UTF-8, so this text can never be valid UTF-8.
    const std::string notUTF8 = "photo-\xff\xfe";
    for (const std::string header : {"x-zephrin-submission-id", "x-zephrin-validation-id", "x-zephrin-resolved-ticket-hash",
                                     "x-zephrin-paper-size", "x-zephrin-config-version"}) {
        SCOPED_TRACE(header);
        EXPECT_EQ(bridgeErrorOf([&] { input.printTicketIntent(withHeaders({{header, notUTF8}})); }), Case::invalidRequest);
        // The same refusal holds for both the dry run ("1") and the real submission ("0").
        for (const char* dryRun : {"1", "0"})
            EXPECT_EQ(bridgeErrorOf([&] { input.makeImageBundleSubmissionCommand(withHeaders({{header, notUTF8}, {"x-zephrin-dry-run", dryRun}})); }),
                      Case::invalidRequest);
    }
    // Valid multibyte UTF-8 passes through unchanged.
    EXPECT_EQ(input.printTicketIntent(withHeaders({{"x-zephrin-submission-id", "照片-1"}})).submissionID, "照片-1");
}

TEST(BridgeImageBundleSubmissionInputTest, ExpertOverridesAreBase64JSONObjectsOfTexts) {
    // The encoded JSON is padded with spaces to show the header is trimmed before base64 decoding.
    const auto overridesOf = [](const std::string& json) {
        return input.printTicketIntent(withHeaders({{"x-zephrin-cups-option-overrides", " " + base64Encode(json) + " "}})).optionOverrides;
    };
    // Keys and values are trimmed. An entry whose trimmed value is blank, or whose key is empty,
    // is dropped, leaving only MediaType.
    EXPECT_EQ(overridesOf(R"({" MediaType ":" Glossy ","Resolution":"  ","":"x"})"),
              (std::map<std::string, std::string>{{"MediaType", "Glossy"}}));
    // An array, an object with a non-text value, and text that is not JSON all fail with the same
    // user-facing text.
    for (const char* bad : {R"(["MediaType"])", R"({"copies":2})", "not json"}) {
        SCOPED_TRACE(bad);
        std::string text;
        EXPECT_EQ(bridgeErrorOf([&] { overridesOf(bad); }, &text), Case::validationMismatch);
        EXPECT_EQ(text, "配置详情参数格式无效，请重新选择后再打印。");
    }
    // Text that is not base64 is refused with the same case as bad JSON.
    EXPECT_EQ(bridgeErrorOf([] { input.printTicketIntent(withHeaders({{"x-zephrin-cups-option-overrides", "%%%"}})); }),
              Case::validationMismatch);
    // A blank header means no overrides at all, rather than an error.
    EXPECT_TRUE(input.printTicketIntent(withHeaders({{"x-zephrin-cups-option-overrides", "  "}})).optionOverrides.empty());
}

TEST(BridgeImageBundleSubmissionInputTest, JobNameIsDecodedAndKeptToOneShortLine) {
    // nullopt leaves the header out entirely, which is different from sending it empty.
    const auto nameOf = [](std::optional<std::string> header) {
        std::map<std::string, std::string> headers;
        if (header) headers["x-zephrin-job-name"] = *header;
        return BridgeImageBundleSubmissionInput::jobName(withHeaders(headers));
    };
    // Only an absent header gets the default name; an empty header stays empty.
    EXPECT_EQ(nameOf(std::nullopt), "Lumeko打印任务");
    EXPECT_EQ(nameOf(""), "");
    // Percent escapes are decoded as UTF-8: E7 85 A7 E7 89 87 becomes two CJK characters and %20
    // becomes a space.
    EXPECT_EQ(nameOf("%E7%85%A7%E7%89%87%20Album"), "照片 Album");
    // A '%' that does not begin a valid escape is kept as typed.
    EXPECT_EQ(nameOf("50% off"), "50% off");
    // Line feed, carriage return and tab are removed, including those that come from escapes.
    EXPECT_EQ(nameOf("Line%0AOther%0D%09Tab"), "LineOtherTab");
    // A raw newline, DEL and the U+2028 line separator are removed as well.
    EXPECT_EQ(nameOf(std::string("Raw\nbreak\x7f") + "\xe2\x80\xa8" + "sep"), "Rawbreaksep");

    // A long name is cut between characters: a family emoji (8 UTF-16 units) is kept whole or not at all.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // 120 'a' plus one 8-unit emoji is 128 UTF-16 units and is kept; the second emoji would exceed
    // the limit, so it is dropped whole.
    EXPECT_EQ(nameOf(std::string(120, 'a') + family + family), std::string(120, 'a') + family);
    // 121 + 8 = 129 units is over the limit, so the emoji is dropped rather than split, which puts
    // the limit at 128 units.
    EXPECT_EQ(nameOf(std::string(121, 'a') + family), std::string(121, 'a'));
    EXPECT_LE(ZRUTF16Length(nameOf(std::string(300, 'b'))), BridgeImageBundleSubmissionInput::maximumJobNameLength);

    // The dry-run flag and the job name both reach the submission command.
    const PrintImageBundleSubmissionCommand command =
        input.makeImageBundleSubmissionCommand(withHeaders({{"x-zephrin-dry-run", "1"}, {"x-zephrin-job-name", "Trip"}}));
    EXPECT_TRUE(command.isDryRun);
    EXPECT_EQ(command.jobName, "Trip");
    // Only the exact value "1" turns on a dry run.
    for (const std::string dryRun : {"true", " 1", "yes"})
        EXPECT_FALSE(input.makeImageBundleSubmissionCommand(withHeaders({{"x-zephrin-dry-run", dryRun}})).isDryRun);
}

TEST(BridgeImageBundleSubmissionInputTest, ValidationClaimKeepsEmptyHeadersApartFromAbsentOnes) {
    // The submission id and ticket hash are trimmed. An empty validation id stays "", while
    // headers that were never sent stay nullopt.
    const PrintSubmissionValidationClaim claim = BridgeImageBundleSubmissionInput::submissionValidationClaim(
        withHeaders({{"x-zephrin-submission-id", " S-1 "}, {"x-zephrin-validation-id", ""}, {"x-zephrin-resolved-ticket-hash", " h "}}));
    EXPECT_EQ(claim, (PrintSubmissionValidationClaim{"S-1", std::nullopt, "", std::nullopt, "h"}));
}

TEST(BridgeImageBundleSubmissionInputTest, BoundaryKeepsItsCaseAndLosesItsQuotes) {
    // The parameter name matches in any case; the value keeps its case and loses its surrounding
    // quotes.
    EXPECT_EQ(BridgeImageBundleSubmissionInput::multipartBoundary("multipart/form-data; Boundary=\"AbC\""), "AbC");
    // Empty parameters and parameters after the boundary do not disturb the match.
    EXPECT_EQ(BridgeImageBundleSubmissionInput::multipartBoundary("multipart/form-data;;  boundary=x; charset=utf-8"), "x");
    EXPECT_EQ(BridgeImageBundleSubmissionInput::multipartBoundary("multipart/form-data; xboundary=1"), std::nullopt);
    EXPECT_EQ(BridgeImageBundleSubmissionInput::multipartBoundary(std::nullopt), std::nullopt);
    // The parameter name must match exactly, ignoring case, so "filename" is never taken for
    // "name".
    EXPECT_EQ(BridgeImageBundleSubmissionInput::multipartDispositionValue("name", "form-data; filename=\"a\"; NAME=\"page-0\""), "page-0");
    EXPECT_EQ(BridgeImageBundleSubmissionInput::multipartDispositionValue("name", "form-data; filename=\"manifest\""), std::nullopt);
    // Header names are lowercased and values trimmed. A line without a colon is skipped, a later
    // duplicate wins, and only the first colon splits name from value.
    EXPECT_EQ(BridgeImageBundleSubmissionInput::parseMultipartHeaders("Content-Type: a\r\nnoise\r\nCONTENT-TYPE:  b \r\nX-A:1:2"),
              (std::map<std::string, std::string>{{"content-type", "b"}, {"x-a", "1:2"}}));
}

// Each test gets a fresh staging folder, so page files from one test never show up in another.
class ImageBundleParseTest : public ::testing::Test {
protected:
    // The BridgeError of parsing the request, with its text; none when it parses.
    std::optional<Case> parseError(const PrintApplicationRequestEnvelope& envelope, std::string* text = nullptr) {
        return bridgeErrorOf([&] { input.parseImageBundle(envelope, staging.path()); }, text);
    }

    testing::TemporaryDirectory staging;
};

TEST_F(ImageBundleParseTest, StagesEveryPageInPageOrderWhateverTheOrderOfTheParts) {
    ImageBundleRequest request({jpegPage("first"), jpegPage("second"), jpegPage("third")});
    // The parts arrive with page 2 first and the manifest in the middle, so page order must come
    // from the part names, not from arrival order.
    std::string body = request.part("page-2", request.pages[2]) + request.part("manifest", request.manifest.dump()) +
                       request.part("page-0", request.pages[0]) + request.part("page-1", request.pages[1]) + "--" + request.boundary + "--\r\n";
    const BridgeImageBundlePayload payload = input.parseImageBundle({request.headers(), HTTPBody(body)}, staging.path());
    ASSERT_EQ(payload.pageFileURLs.size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        // The 0-based part name "page-N" becomes the 1-based file "page-(N+1)" with an extension
        // matching the format.
        EXPECT_EQ(payload.pageFileURLs[index], staging.path() / ("page-" + std::to_string(index + 1) + ".jpg"));
        EXPECT_EQ(testing::readFile(payload.pageFileURLs[index]), request.pages[index]);
    }
    // The payload byte count is taken from the manifest's totalByteCount.
    EXPECT_EQ(payload.payloadBytes, request.manifest["totalByteCount"].get<std::int64_t>());
    EXPECT_EQ(payload.payloadFingerprint, "sha256:manifest");
    EXPECT_NO_THROW(BridgeImageBundleSubmissionInput::validateImageBundleHeaders(request.envelope(), payload));
}

TEST_F(ImageBundleParseTest, APageWhoseOwnBytesEndInCRLFReachesTheStagingFolderUnchanged) {
    // The page's own trailing CRLFs must survive; only the CRLF that belongs to the delimiter may
    // be stripped.
    const std::string page = jpegPage("ends with a line break\r\n\r\n");
    ImageBundleRequest request({page});
    const BridgeImageBundlePayload payload = input.parseImageBundle(request.envelope(), staging.path());
    EXPECT_EQ(testing::readFile(payload.pageFileURLs.at(0)), page);
}

TEST_F(ImageBundleParseTest, APDFPageIsStoredAsPDFAndMustBeDeclared) {
    ImageBundleRequest request({"%PDF-1.7\n%page"}, "application/pdf");
    const BridgeImageBundlePayload payload = input.parseImageBundle(request.envelope(), staging.path());
    // The file extension follows the declared PDF format.
    EXPECT_EQ(payload.pageFileURLs.at(0).filename(), "page-1.pdf");

    auto headers = request.headers();
    // Without this header the intent defaults to image/jpeg, which no longer matches the PDF
    // manifest.
    headers.erase("x-zephrin-document-format");
    std::string text;
    EXPECT_EQ(parseError({headers, HTTPBody(request.body())}, &text), Case::invalidImageBundlePayload);
    EXPECT_EQ(text, "文档格式与图片提交包清单不一致，请重新点击打印。");
}

TEST_F(ImageBundleParseTest, RefusesMalformedBundlesWithTheirTexts) {
    ImageBundleRequest request({jpegPage("one"), jpegPage("two")});
    const std::string end = "--" + request.boundary + "--\r\n";
    const std::string manifestPart = request.part("manifest", request.manifest.dump());
    struct Row {
        const char* name;
        std::string body;
        Case expected;
        std::string text;
    };
    nlohmann::json wrongTotal = request.manifest;
    wrongTotal["totalByteCount"] = wrongTotal["totalByteCount"].get<std::int64_t>() + 1;
    // Each row is a broken body. A manifest sent only as a filename counts as missing, since the
    // part name is what identifies it. "page-7" is refused as a duplicate even though it lies
    // outside the manifest. The missing-page text counts from 1, so the absent part page-1 is
    // reported as page 2.
    const std::vector<Row> rows{
        {"one delimiter", "--" + request.boundary + "\r\nx", Case::invalidImageBundlePayload, "图片提交包边界无效。"},
        {"no manifest", request.part("page-0", request.pages[0]) + end, Case::missingImageBundleManifest, ""},
        {"manifest named by filename only",
         "--" + request.boundary + "\r\nContent-Disposition: form-data; filename=\"manifest\"\r\n\r\n" + request.manifest.dump() + "\r\n" + end,
         Case::missingImageBundleManifest, ""},
        {"manifest not JSON", request.part("manifest", "{") + end, Case::invalidImageBundlePayload, "图片提交包清单格式无效，请重新点击打印。"},
        {"duplicate page", manifestPart + request.part("page-0", request.pages[0]) + request.part("page-7", "x") +
                               request.part("page-7", "y") + request.part("page-1", request.pages[1]) + end,
         Case::invalidImageBundlePayload, "图片提交包包含重复页面。"},
        {"missing page", manifestPart + request.part("page-0", request.pages[0]) + end, Case::invalidImageBundlePayload, "图片提交包缺少第 2 页。"},
        {"total differs", request.part("manifest", wrongTotal.dump()) + request.part("page-0", request.pages[0]) +
                              request.part("page-1", request.pages[1]) + end,
         Case::invalidImageBundlePayload, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text;
        EXPECT_EQ(parseError({request.headers(), HTTPBody(row.body)}, &text), row.expected);
        if (!row.text.empty()) {
            EXPECT_EQ(text, row.text);
        }
    }
    // The total is checked after the pages were written.
    EXPECT_TRUE(std::filesystem::exists(staging.path() / "page-2.jpg"));
    auto noBoundary = request.headers();
    noBoundary["content-type"] = "multipart/form-data; xboundary=1";
    // A content type without a boundary parameter passes the envelope check but fails here, at
    // parse time.
    EXPECT_EQ(parseError({noBoundary, HTTPBody(request.body())}), Case::unsupportedContentType);
}

TEST_F(ImageBundleParseTest, BundleHeadersMustMatchTheManifestWhenSent) {
    ImageBundleRequest request({jpegPage("one")});
    const BridgeImageBundlePayload payload = input.parseImageBundle(request.envelope(), staging.path());
    // Changes are applied over a complete, valid header set, and the body is empty because only
    // the headers are compared against the parsed payload.
    const auto headersError = [&](std::map<std::string, std::string> changes, std::string* text) {
        auto headers = request.headers();
        for (auto& [name, value] : changes) headers[name] = value;
        return bridgeErrorOf([&] { BridgeImageBundleSubmissionInput::validateImageBundleHeaders({headers, {}}, payload); }, text);
    };
    std::string text;
    // Counts are trimmed and may carry a leading '+'; an empty photo count is treated as not sent.
    EXPECT_EQ(headersError({{"x-zephrin-estimated-pages", " 1 "}, {"x-zephrin-payload-bytes", "+" + std::to_string(payload.payloadBytes)},
                            {"x-zephrin-photo-count", ""}},
                           &text),
              std::nullopt);
    // A value that is not a number is a mismatch, and the user-facing text names the offending
    // header.
    EXPECT_EQ(headersError({{"x-zephrin-estimated-pages", "one"}}, &text), Case::invalidImageBundlePayload);
    EXPECT_EQ(text, "x-zephrin-estimated-pages 与图片提交包清单不一致，请重新点击打印。");
    EXPECT_EQ(headersError({{"x-zephrin-payload-fingerprint", "sha256:other"}}, &text), Case::invalidImageBundlePayload);
    EXPECT_EQ(headersError({{"x-zephrin-bundle-id", "other"}}, &text), Case::invalidImageBundlePayload);
}

// The largest single allocation made while recording. The sanitizer cannot remove a hook, so it is
// installed once and records only when asked.
std::atomic<bool> recordingAllocations = false;
// The CAS loop below only ever raises this value, so it ends up as the maximum seen.
std::atomic<std::size_t> largestAllocation = 0;

void recordAllocation(const volatile void*, std::size_t size) {
    if (!recordingAllocations) return;
    std::size_t seen = largestAllocation.load();
    // On failure, compare_exchange_weak reloads `seen`, so the loop stops once another thread has
    // stored an equal or larger size.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
}

// The sanitizer takes both hooks together, so frees are given a hook that does nothing.
void ignoreFree(const volatile void*) {}

TEST_F(ImageBundleParseTest, AHundredMebibyteSpooledBodyIsReadWithoutCopyingItsPage) {
    // Outside CI, a build without the sanitizer skips this test instead of failing it.
    if (__sanitizer_install_malloc_and_free_hooks == nullptr) ZEPHRIN_SKIP_UNLESS_CI("needs the sanitizer's allocator hooks");
    // A body as the HTTP server spools it: written to a file, then mapped.
    ImageBundleRequest request({"%PDF-1.7\n" + std::string(100 * 1024 * 1024, 'p')}, "application/pdf");
    const std::filesystem::path spool = staging.write("spool/body", request.body());
    // Drops the in-memory copy of the page; from here on the envelope reads the spooled file.
    request.pages.clear();
    const int descriptor = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    const PrintApplicationRequestEnvelope envelope{request.headers(),
                                                   HTTPBody::mappingFile(descriptor, std::filesystem::file_size(spool))};
    ::close(descriptor);
    // Pages are staged in a subfolder, away from the spool file.
    std::filesystem::create_directory(staging.path() / "job");

    // `static` installs the hook once per process, since the sanitizer cannot remove a hook once
    // installed.
    static const int installed = __sanitizer_install_malloc_and_free_hooks(recordAllocation, ignoreFree);
    ASSERT_EQ(installed, 1);
    // Reset so that only allocations made by this parse are measured.
    largestAllocation = 0;
    recordingAllocations = true;
    const BridgeImageBundlePayload payload = input.parseImageBundle(envelope, staging.path() / "job");
    recordingAllocations = false;

    EXPECT_GT(largestAllocation.load(), 0u);   // the hook saw the parser's own small allocations
    // Staying under 1 MiB while handling a 100 MiB page shows the parser never copies the page
    // into memory.
    EXPECT_LT(largestAllocation.load(), std::size_t(1024 * 1024));
    // The staged file holds every byte of the page: 100 MiB plus the 9-byte header.
    EXPECT_EQ(std::filesystem::file_size(payload.pageFileURLs.at(0)), 100u * 1024 * 1024 + 9);
}

} // namespace
} // namespace zephrin
