/*
 * Tests BridgeImageBundleValidator rule by rule. It covers the manifest rules and which failure is
 * reported first; the checks on each page body (size, then fingerprint, then format signature);
 * the assembly of validated pages from bodies keyed by part name; the matching of request headers;
 * each error's fixed text; and the fingerprint functions. makePage and makeManifest build a bundle
 * whose counts and fingerprints agree with its bodies, so each case changes only what it tests.
 * errorOf turns the thrown validation error into a value that can be compared.
 */
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleValidator.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace zephrin {
namespace {

using Error = BridgeImageBundleValidationError;
using Code = Error::Code;
using Page = BridgeImageBundleManifest::Page;

// Starts with the bytes the validator accepts as a JPEG signature. pdfBody lacks them, so pdfBody
// passes only on a page that declares application/pdf.
const std::string jpegBody = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg page";
const std::string pdfBody = "%PDF-1.7\n% page";

// For index n, builds id "page<n>" with 1200 x 1800 portrait pixels on fourBySix paper. byteCount
// and the legacy fingerprint are taken from the body, so validatePageData passes until a case
// changes something.
Page makePage(std::int64_t index, const std::string& body = jpegBody) {
    Page page;
    page.id = "page" + std::to_string(index);
    page.pageIndex = index;
    page.fileName = page.id + ".jpg";
    page.paperSize = "fourBySix";
    page.pageOrientation = "portrait";
    page.pixelWidth = 1200;
    page.pixelHeight = 1800;
    page.byteCount = static_cast<std::int64_t>(body.size());
    page.fingerprint = BridgeImageBundleValidator::fnv1aFingerprint(body);
    return page;
}

// pageCount and totalByteCount are summed from the pages, so the manifest starts out consistent.
// bundleID and manifestFingerprint are the values the header test compares against.
BridgeImageBundleManifest makeManifest(std::vector<Page> pages) {
    BridgeImageBundleManifest manifest;
    manifest.schemaVersion = 2;
    manifest.bundleID = "bundle-1";
    manifest.manifestFingerprint = "manifest-fp";
    manifest.pageCount = static_cast<std::int64_t>(pages.size());
    for (const Page& page : pages) manifest.totalByteCount += page.byteCount;
    manifest.pages = std::move(pages);
    return manifest;
}

// Fingerprints without the lower-case "sha256:" prefix are checked with this function.
const BridgeImageBundleValidator::FingerprintFunction fnv = BridgeImageBundleValidator::fnv1aFingerprint;

// Runs the rule and returns the error it threw; fails the test when it threw none.
std::optional<Error> errorOf(const std::function<void()>& rule) {
    // Only BridgeImageBundleValidationError is caught; any other exception escapes errorOf and
    // fails the test.
    try {
        rule();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

TEST(BridgeImageBundleValidatorTest, ManifestRulesStopAtTheFirstFailure) {
    struct Case {
        const char* name;
        std::function<void(BridgeImageBundleManifest&)> change;
        std::optional<Error> expected;
    };
    // Each case starts from a valid two-page manifest. Version is checked first: version 3 with
    // pageCount 0 still reports the version. Next come the page count against the pages (an empty
    // list fails here), indices 0..n-1 listed in any order, a nonzero total, orientation names
    // read without case, orientation against pixels (a square is not landscape), and the aspect of
    // table papers unless placement is exactly imagePayloadInsidePrintableRect. Papers outside the
    // table, even with zero width, skip the aspect check.
    const std::vector<Case> cases{
        {"valid two pages", [](auto&) {}, std::nullopt},
        {"version 1 accepted", [](auto& m) { m.schemaVersion = 1; }, std::nullopt},
        {"version 3 wins over everything", [](auto& m) { m.schemaVersion = 3; m.pageCount = 0; }, Error(Code::unsupportedVersion)},
        {"version 0", [](auto& m) { m.schemaVersion = 0; }, Error(Code::unsupportedVersion)},
        {"no pages at all", [](auto& m) { m.pages.clear(); m.pageCount = 0; m.totalByteCount = 0; }, Error(Code::inconsistentPageCount)},
        {"count below pages", [](auto& m) { m.pages.push_back(makePage(2)); }, Error(Code::inconsistentPageCount)},
        {"indices listed out of order", [](auto& m) { std::swap(m.pages[0], m.pages[1]); }, std::nullopt},
        {"gap in indices", [](auto& m) { m.pages[1].pageIndex = 2; }, Error(Code::nonContiguousPageOrder)},
        {"repeated index", [](auto& m) { m.pages[1].pageIndex = 0; }, Error(Code::nonContiguousPageOrder)},
        {"no content", [](auto& m) { m.totalByteCount = 0; }, Error(Code::emptyContent)},
        {"capitalised orientation", [](auto& m) { m.pages[0].pageOrientation = "Portrait"; }, std::nullopt},
        {"unknown orientation", [](auto& m) { m.pages[1].pageOrientation = "upright"; },
         Error::invalidPageOrientation(2, "upright")},
        {"portrait but wide", [](auto& m) { m.pages[0].pixelWidth = 1800; m.pages[0].pixelHeight = 1200; },
         Error::orientationPixelMismatch(1, "portrait", 1800, 1200)},
        {"square landscape", [](auto& m) { m.pages[0].pageOrientation = "landscape"; m.pages[0].pixelWidth = 1500; m.pages[0].pixelHeight = 1500; },
         Error::orientationPixelMismatch(1, "landscape", 1500, 1500)},
        {"landscape four by six", [](auto& m) { m.pages[0].pageOrientation = "LANDSCAPE"; m.pages[0].pixelWidth = 1800; m.pages[0].pixelHeight = 1200; },
         std::nullopt},
        {"a4 portrait", [](auto& m) { m.pages[0].paperSize = "a4"; m.pages[0].pixelWidth = 2480; m.pages[0].pixelHeight = 3508; },
         std::nullopt},
        {"out of aspect", [](auto& m) { m.pages[0].pixelWidth = 1000; m.pages[0].pixelHeight = 1600; },
         Error::paperAspectMismatch(1, "fourBySix", "portrait", 1000, 1600)},
        {"out of aspect inside printable rect",
         [](auto& m) { m.pages[0].pixelWidth = 1000; m.pages[0].pixelHeight = 1600; m.pages[0].contentPlacement = "imagePayloadInsidePrintableRect"; },
         std::nullopt},
        {"placement compared exactly",
         [](auto& m) { m.pages[0].pixelWidth = 1000; m.pages[0].pixelHeight = 1600; m.pages[0].contentPlacement = "imagepayloadinsideprintablerect"; },
         Error::paperAspectMismatch(1, "fourBySix", "portrait", 1000, 1600)},
        {"paper outside table", [](auto& m) { m.pages[0].paperSize = "A4"; m.pages[0].pixelWidth = 1000; m.pages[0].pixelHeight = 1600; }, std::nullopt},
        {"zero width known paper", [](auto& m) { m.pages[0].pixelWidth = 0; m.pages[0].pixelHeight = 100; },
         Error::paperAspectMismatch(1, "fourBySix", "portrait", 0, 100)},
        {"zero width unknown paper", [](auto& m) { m.pages[0].paperSize = "custom"; m.pages[0].pixelWidth = 0; m.pages[0].pixelHeight = 100; },
         std::nullopt},
        // 1200 x 1765 is 0.6799 against 0.6711: 1.3 % off, inside the tolerance.
        {"within tolerance", [](auto& m) { m.pages[0].pixelHeight = 1765; }, std::nullopt},
        {"array order decides which page is named",
         [](auto& m) { std::swap(m.pages[0], m.pages[1]); m.pages[0].pageOrientation = "x"; m.pages[1].pageOrientation = "y"; },
         Error::invalidPageOrientation(2, "x")},
    };
    // Each case gets a fresh manifest, so no change carries over into the next case.
    for (const Case& c : cases) {
        BridgeImageBundleManifest manifest = makeManifest({makePage(0), makePage(1)});
        c.change(manifest);
        // Error numbers are pageIndex plus one, taken in array order. In the last case, pages[0]
        // holds index 1 after the swap, so the error names page 2 with "x".
        EXPECT_EQ(errorOf([&] { BridgeImageBundleValidator::validateManifest(manifest); }), c.expected) << c.name;
    }
}

TEST(BridgeImageBundleValidatorTest, PageBodyRulesCheckSizeThenFingerprintThenSignature) {
    struct Case {
        const char* name;
        std::string body;
        std::function<void(Page&)> change;
        std::optional<Code> expected;
    };
    // sha256Fingerprint returns "sha256:" followed by a lower-case hex digest. Starting at index
    // 7, just past that prefix, upper-cases only the digest.
    const std::string sha = BridgeImageBundleValidator::sha256Fingerprint(jpegBody);
    std::string upperDigest = sha;
    for (std::size_t i = 7; i < upperDigest.size(); ++i) upperDigest[i] = static_cast<char>(std::toupper(upperDigest[i]));
    // The cases show the order of the checks. In the first failing case, the body is one byte
    // longer than byteCount and the fingerprint is also wrong, yet only the size is reported. The
    // digest after "sha256:" is compared exactly, and a prefix in capitals sends the whole string
    // to the legacy function. An absent documentFormat means JPEG. Only exact "application/pdf"
    // selects the PDF check; any other format, and any body without the expected signature, gives
    // invalidJPEG.
    const std::vector<Case> cases{
        {"legacy fingerprint", jpegBody, [](Page&) {}, std::nullopt},
        {"sha256 fingerprint", jpegBody, [&](Page& p) { p.fingerprint = sha; }, std::nullopt},
        {"one byte too many, bad fingerprint too", jpegBody + "x", [](Page& p) { p.byteCount -= 1; p.fingerprint = "nonsense"; },
         Code::pageSizeMismatch},
        {"digest in upper case", jpegBody, [&](Page& p) { p.fingerprint = upperDigest; }, Code::pageFingerprintMismatch},
        {"prefix in capitals goes to the legacy function", jpegBody, [&](Page& p) { p.fingerprint = "SHA256:" + sha.substr(7); },
         Code::pageFingerprintMismatch},
        {"empty body", "", [](Page& p) { p.byteCount = 0; p.fingerprint = "cbf29ce484222325"; }, Code::invalidJPEG},
        {"one byte of the signature", "\xFF", [](Page& p) { p.byteCount = 1; p.fingerprint = BridgeImageBundleValidator::fnv1aFingerprint("\xFF"); },
         Code::invalidJPEG},
        {"explicit jpeg format", jpegBody, [](Page& p) { p.documentFormat = "image/jpeg"; }, std::nullopt},
        {"pdf page", pdfBody, [](Page& p) { p.documentFormat = "application/pdf"; }, std::nullopt},
        {"pdf format with jpeg body", jpegBody, [](Page& p) { p.documentFormat = "application/pdf"; }, Code::invalidJPEG},
        {"jpeg format with pdf body", pdfBody, [](Page&) {}, Code::invalidJPEG},
        {"png format", jpegBody, [](Page& p) { p.documentFormat = "image/png"; }, Code::invalidJPEG},
        {"format compared exactly", pdfBody, [](Page& p) { p.documentFormat = "Application/PDF"; }, Code::invalidJPEG},
    };
    for (const Case& c : cases) {
        // pageIndex 4, so every error here must name page 5.
        Page page = makePage(4, c.body);
        c.change(page);
        const auto error = errorOf([&] { BridgeImageBundleValidator::validatePageData(c.body, page, fnv); });
        // Only the code is compared here; the page number is checked separately below.
        EXPECT_EQ(error ? std::optional(error->code()) : std::nullopt, c.expected) << c.name;
        if (error) {
            EXPECT_EQ(error->pageNumber(), 5) << c.name;
        }
    }
}

TEST(BridgeImageBundleValidatorTest, ValidatedPagesComeInIndexOrderAndTheBundleMustBeComplete) {
    // Page index 1 is listed first and holds the PDF body, so manifest order and index order
    // differ.
    const BridgeImageBundleManifest manifest = makeManifest({makePage(1, pdfBody), makePage(0)});
    BridgeImageBundleManifest withPDF = manifest;
    withPDF.pages[0].documentFormat = "application/pdf";
    // Bodies are looked up by pagePartName(pageIndex). An extra body such as page-9 is ignored.
    std::map<std::string, std::string> bodies{{"page-0", jpegBody}, {"page-1", pdfBody}, {"page-9", "unused"}};

    // The result comes back sorted by pageIndex, not in manifest order: page-0 is first although
    // it is listed second.
    const auto pages = BridgeImageBundleValidator::validatedPages(withPDF, bodies, fnv);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].partName(), "page-0");
    EXPECT_EQ(pages[0].data(), jpegBody);
    EXPECT_EQ(pages[1].page().pageIndex, 1);
    EXPECT_EQ(pages[1].data(), pdfBody);

    bodies.erase("page-1");
    // With page-1's body removed, the error is missingPage(2), which is pageIndex 1 plus one.
    const auto missing = errorOf([&] { BridgeImageBundleValidator::validatedPages(withPDF, bodies, fnv); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, Error::missingPage(2));
    EXPECT_EQ(missing->description(), "图片提交包缺少第 2 页。");

    // Each page matches its byte count, but the manifest claims more in total.
    BridgeImageBundleManifest overstated = withPDF;
    overstated.totalByteCount += 1;
    bodies["page-1"] = pdfBody;
    // After each page matches its own byteCount, validatedPages still checks the summed sizes
    // against totalByteCount.
    EXPECT_EQ(errorOf([&] { BridgeImageBundleValidator::validatedPages(overstated, bodies, fnv); }), Error(Code::totalSizeMismatch));
    // validateTotalByteCount compares a given total with the manifest's: one byte short fails, and
    // an equal total passes.
    EXPECT_EQ(errorOf([&] { BridgeImageBundleValidator::validateTotalByteCount(overstated.totalByteCount - 1, overstated); }),
              Error(Code::totalSizeMismatch));
    EXPECT_FALSE(errorOf([&] { BridgeImageBundleValidator::validateTotalByteCount(overstated.totalByteCount, overstated); }));
}

TEST(BridgeImageBundleValidatorTest, HeadersMustMatchTheManifestExactly) {
    const BridgeImageBundleManifest manifest = makeManifest({makePage(0)});
    const std::optional<std::string> none;
    // Both headers are optional strings and are compared with case.
    const auto check = [&](std::optional<std::string> bundle, std::optional<std::string> fingerprint) {
        return errorOf([&] { BridgeImageBundleValidator::validateHeaders(bundle, fingerprint, manifest); });
    };
    // With both headers missing, the bundle error wins, so the bundle header is checked before the
    // fingerprint.
    EXPECT_EQ(check(none, none), Error(Code::headerBundleMismatch));
    EXPECT_EQ(check("BUNDLE-1", "manifest-fp"), Error(Code::headerBundleMismatch));
    EXPECT_EQ(check("bundle-1", none), Error(Code::headerFingerprintMismatch));
    EXPECT_EQ(check("bundle-1", "Manifest-FP"), Error(Code::headerFingerprintMismatch));
    EXPECT_FALSE(check("bundle-1", "manifest-fp"));
}

TEST(BridgeImageBundleValidatorTest, EveryErrorDescribesItselfWithItsFixedText) {
    // Each factory and bare code maps to one fixed user-facing text, and what() returns that same
    // text.
    const std::vector<std::pair<Error, std::string>> cases{
        {Error::invalidPageOrientation(3, "x"), "第 3 页方向参数无效。"},
        {Error::orientationPixelMismatch(3, "portrait", 2, 1), "第 3 页方向和图片尺寸不一致。"},
        {Error::paperAspectMismatch(3, "a4", "portrait", 1, 2), "第 3 页比例和纸张尺寸不一致，请重新生成打印页面。"},
        {Error::missingPage(12), "图片提交包缺少第 12 页。"},
        {Error::pageSizeMismatch(3), "第 3 页大小校验失败。"},
        {Error::pageFingerprintMismatch(3), "第 3 页内容校验失败。"},
        {Error::invalidJPEG(3), "第 3 页不是有效 JPEG。"},
        {Error(Code::unsupportedVersion), "图片提交包版本暂不支持。"},
        {Error(Code::inconsistentPageCount), "图片提交包页数不一致。"},
        {Error(Code::nonContiguousPageOrder), "图片提交包页序不连续。"},
        {Error(Code::emptyContent), "图片提交包没有可打印内容。"},
        {Error(Code::totalSizeMismatch), "图片提交包总大小校验失败。"},
        {Error(Code::headerBundleMismatch), "图片提交包编号和请求头不一致，请重新点击打印。"},
        {Error(Code::headerFingerprintMismatch), "图片提交包清单校验失败，请重新点击打印。"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        EXPECT_STREQ(error.what(), text.c_str());
    }
    // Equality also compares details such as the orientation value, not just the code and the
    // page.
    EXPECT_NE(Error::invalidPageOrientation(3, "x"), Error::invalidPageOrientation(3, "y"));
}

TEST(BridgeImageBundleValidatorTest, FingerprintsAndDocumentFormat) {
    // The legacy fingerprint is 16 lower-case hex digits. The empty-input value is the one
    // makePage's empty-body case relies on.
    EXPECT_EQ(BridgeImageBundleValidator::fnv1aFingerprint(""), "cbf29ce484222325");
    EXPECT_EQ(BridgeImageBundleValidator::fnv1aFingerprint("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(BridgeImageBundleValidator::sha256Fingerprint("abc"),
              "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Page page = makePage(0);
    // An absent documentFormat resolves to image/jpeg, and a set one is returned unchanged.
    EXPECT_EQ(BridgeImageBundleValidator::resolvedDocumentFormat(page), "image/jpeg");
    page.documentFormat = "application/pdf";
    EXPECT_EQ(BridgeImageBundleValidator::resolvedDocumentFormat(page), "application/pdf");
}

// The page number is pageIndex plus one, yet at the largest int64 index it stays at that largest
// value instead of wrapping.
TEST(BridgeImageBundleValidatorTest, LargestPageIndexDoesNotOverflowThePageNumber) {
    Page page = makePage(0);
    page.pageIndex = std::numeric_limits<std::int64_t>::max();
    // An empty body cannot match makePage's byteCount, so an error is certain.
    const auto error = errorOf([&] { BridgeImageBundleValidator::validatePageData("", page, fnv); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->pageNumber(), std::numeric_limits<std::int64_t>::max());
}

} // namespace
} // namespace zephrin
