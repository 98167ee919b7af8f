/*
 * Tests the decoding of the image bundle manifest from JSON. Every field is read and unknown keys
 * are ignored; missing, null or mistyped keys are rejected with JSONDecodingError; null optional
 * page fields equal absent ones; and canonically equivalent strings compare equal. The file also
 * pins the contract's page part and file names, its supported schema versions and the paper aspect
 * table. Each test copies and alters the one valid document that pageJSON and manifestJSON build.
 */
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContract.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleManifest.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundlePaperSize.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

// Decoding only checks types, so byteCount and fingerprint need not match any real content here.
nlohmann::json pageJSON() {
    return {{"id", "p0"},           {"pageIndex", 0},        {"assetIDs", {"a1", "a2"}},
            {"fileName", "p0.jpg"}, {"paperSize", "a4"},     {"pageOrientation", "portrait"},
            {"pixelWidth", 2480},   {"pixelHeight", 3508},   {"byteCount", 5},
            {"fingerprint", "cbf29ce484222325"}};
}

nlohmann::json manifestJSON() {
    return {{"schemaVersion", 2},  {"bundleID", "B-1"},         {"preparedPagesID", "P-1"},
            {"draftRevision", "7"}, {"photoCount", 2},           {"pageCount", 1},
            {"totalByteCount", 5},  {"manifestFingerprint", "mf"}, {"pages", {pageJSON()}}};
}

TEST(BridgeImageBundleManifestTest, DecodesEveryFieldAndIgnoresUnknownKeys) {
    nlohmann::json json = manifestJSON();
    json["futureKey"] = {{"nested", true}};
    const auto manifest = BridgeImageBundleManifest::decodeText(json.dump());
    EXPECT_EQ(manifest.schemaVersion, 2);
    EXPECT_EQ(manifest.bundleID, "B-1");
    EXPECT_EQ(manifest.draftRevision, "7");
    EXPECT_EQ(manifest.totalByteCount, 5);
    ASSERT_EQ(manifest.pages.size(), 1u);
    const auto& page = manifest.pages[0];
    EXPECT_EQ(page.assetIDs, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(page.pixelHeight, 3508);
    EXPECT_FALSE(page.contentPlacement.has_value());
    EXPECT_FALSE(page.documentFormat.has_value());
}

TEST(BridgeImageBundleManifestTest, RejectsMissingNullOrMistypedKeys) {
    // A null, text for a number, a number for text, a fraction for an integer, a value beyond the
    // signed 64-bit range, and an object in place of the pages array must each be refused rather
    // than converted.
    const std::vector<std::pair<std::string, nlohmann::json>> manifestCases{
        {"pages", nullptr}, {"pageCount", "1"}, {"bundleID", 12}, {"totalByteCount", 1.5},
        {"photoCount", 18446744073709551615ULL}, {"pages", {{"not", "an array"}}}};
    for (const auto& [key, value] : manifestCases) {
        nlohmann::json json = manifestJSON();
        json[key] = value;
        EXPECT_THROW(BridgeImageBundleManifest::decode(json), JSONDecodingError) << key << " = " << value;
    }
    // A missing required key fails just as a null one does.
    nlohmann::json withoutPages = manifestJSON();
    withoutPages.erase("pages");
    EXPECT_THROW(BridgeImageBundleManifest::decode(withoutPages), JSONDecodingError);

    // documentFormat is optional, yet a number there still fails: optional allows the key to be
    // absent or null, not to hold another type.
    const std::vector<std::pair<std::string, nlohmann::json>> pageCases{
        {"assetIDs", {"a", 1}}, {"pixelWidth", "2480"}, {"fingerprint", nullptr}, {"documentFormat", 3}};
    for (const auto& [key, value] : pageCases) {
        nlohmann::json json = manifestJSON();
        json["pages"][0][key] = value;
        EXPECT_THROW(BridgeImageBundleManifest::decode(json), JSONDecodingError) << key << " = " << value;
    }
    // Text that is not JSON at all raises the same JSONDecodingError, not a separate parse error.
    EXPECT_THROW(BridgeImageBundleManifest::decodeText("{"), JSONDecodingError);
}

TEST(BridgeImageBundleManifestTest, OptionalPageFieldsReadNullAsAbsentAndCompareByPresence) {
    nlohmann::json json = manifestJSON();
    json["pages"][0]["documentFormat"] = nullptr;
    json["pages"][0]["contentPlacement"] = nullptr;
    const auto withNulls = BridgeImageBundleManifest::decode(json);
    // Optional page fields set to null decode equal to keys that are left out.
    EXPECT_EQ(withNulls, BridgeImageBundleManifest::decode(manifestJSON()));

    json["pages"][0]["contentPlacement"] = "pageCanvas";
    const auto withPlacement = BridgeImageBundleManifest::decode(json);
    EXPECT_EQ(withPlacement.pages[0].contentPlacement, "pageCanvas");
    // Pages compare their optional fields by presence and by value, and manifest equality follows
    // from its pages.
    EXPECT_NE(withPlacement.pages[0], withNulls.pages[0]);
    EXPECT_NE(withPlacement, withNulls);
}

TEST(BridgeImageBundleManifestTest, CanonicallyEquivalentTextsAreEqual) {
    nlohmann::json composed = manifestJSON(), decomposed = manifestJSON();
    composed["bundleID"] = "caf\xC3\xA9";
    decomposed["bundleID"] = "cafe\xCC\x81";
    // The composed and decomposed spellings decode to equal manifests, so equality goes by
    // canonical form, not by raw bytes.
    EXPECT_EQ(BridgeImageBundleManifest::decode(composed), BridgeImageBundleManifest::decode(decomposed));
}

TEST(BridgeImageBundleContractTest, NamesPagePartsAndFiles) {
    using namespace BridgeImageBundleContract;
    EXPECT_EQ(pagePartName(0), "page-0");
    // Indices are not range-checked: -2 yields "page--2".
    EXPECT_EQ(pagePartName(-2), "page--2");
    EXPECT_EQ(pageFileName(3), "page-3.jpg");
    EXPECT_EQ(pageFileName(3, "application/pdf"), "page-3.pdf");
    // Only the exact lower-case "application/pdf" gives a .pdf name. Every other format shown
    // here, including an upper-case spelling or empty text, gives .jpg.
    for (const char* format : {"APPLICATION/PDF", "image/png", "image/jpeg", ""})
        EXPECT_EQ(pageFileName(3, format), "page-3.jpg") << format;
    // Version 1 stays supported alongside supportedSchemaVersion, while 0 and 3 are refused.
    EXPECT_TRUE(isSupportedSchemaVersion(1));
    EXPECT_TRUE(isSupportedSchemaVersion(supportedSchemaVersion));
    EXPECT_FALSE(isSupportedSchemaVersion(0));
    EXPECT_FALSE(isSupportedSchemaVersion(3));
}

TEST(BridgeImageBundlePaperSizeTest, AspectTableIsExactAndCaseSensitive) {
    const auto& table = BridgeImageBundlePaperSize::portraitAspectByPaperSize();
    EXPECT_EQ(table.size(), 8u);
    EXPECT_EQ(table.at("oneInch"), table.at("twoInch"));
    // The values are compared with ==, so the table must hold these exact doubles, not
    // approximations.
    EXPECT_EQ(table.at("a4"), 0.7070707070707071);
    EXPECT_EQ(table.at("fourBySix"), 0.6710526315789473);
    EXPECT_EQ(table.at("threeInch"), 0.7191011235955056);
    // Keys are case-sensitive, and the table holds only its eight names.
    EXPECT_FALSE(table.contains("A4"));
    EXPECT_FALSE(table.contains("letter"));
}

} // namespace
} // namespace zephrin
