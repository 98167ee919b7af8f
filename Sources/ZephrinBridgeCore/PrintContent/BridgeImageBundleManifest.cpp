/*
 * Decodes the phone's manifest JSON into BridgeImageBundleManifest and its pages, and compares
 * manifests field by field. decodeText parses the text, and decode checks the top-level object and
 * its scalar keys. It then turns each element of the "pages" array into a Page through
 * Page::decode. Any missing or mistyped required key stops decoding with a JSONDecodingError.
 * Equality treats texts as equal when canonicallyEquals holds, while integers must match exactly.
 */
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleManifest.hpp"

#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>

namespace zephrin {
using namespace json_decoding;

namespace {

// Both absent, or both present and canonically equal.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // When either value is absent, they are equal only if both are absent, so an absent value
    // never equals a present empty text.
    if (!a || !b) return a.has_value() == b.has_value();
    return canonicallyEquals(*a, *b);
}

// The same number of texts, pairwise canonically equal.
bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // The four-iterator form of std::equal also compares lengths, so ["a"] and ["a","b"] differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return canonicallyEquals(x, y); });
}

} // namespace

BridgeImageBundleManifest::Page BridgeImageBundleManifest::Page::decode(const nlohmann::json& object) {
    // Each element of the manifest's pages array must itself be an object.
    requireObject(object, "pages");
    Page page;
    page.id = requireString(object, "id");
    page.pageIndex = requireInt64(object, "pageIndex");
    page.assetIDs = requireStringArray(object, "assetIDs");
    page.fileName = requireString(object, "fileName");
    page.paperSize = requireString(object, "paperSize");
    page.pageOrientation = requireString(object, "pageOrientation");
    page.pixelWidth = requireInt64(object, "pixelWidth");
    page.pixelHeight = requireInt64(object, "pixelHeight");
    // contentPlacement and documentFormat are the only optional keys. The validator runs the
    // aspect check when contentPlacement is absent, and it reads an absent documentFormat as
    // image/jpeg.
    page.contentPlacement = optionalString(object, "contentPlacement");
    page.byteCount = requireInt64(object, "byteCount");
    page.fingerprint = requireString(object, "fingerprint");
    page.documentFormat = optionalString(object, "documentFormat");
    return page;
}

bool operator==(const BridgeImageBundleManifest::Page& a, const BridgeImageBundleManifest::Page& b) {
    return canonicallyEquals(a.id, b.id) && a.pageIndex == b.pageIndex && sameTexts(a.assetIDs, b.assetIDs) &&
           canonicallyEquals(a.fileName, b.fileName) && canonicallyEquals(a.paperSize, b.paperSize) &&
           canonicallyEquals(a.pageOrientation, b.pageOrientation) && a.pixelWidth == b.pixelWidth &&
           a.pixelHeight == b.pixelHeight && sameText(a.contentPlacement, b.contentPlacement) &&
           a.byteCount == b.byteCount && canonicallyEquals(a.fingerprint, b.fingerprint) &&
           sameText(a.documentFormat, b.documentFormat);
}

BridgeImageBundleManifest BridgeImageBundleManifest::decode(const nlohmann::json& object) {
    requireObject(object, "manifest");
    BridgeImageBundleManifest manifest;
    manifest.schemaVersion = requireInt64(object, "schemaVersion");
    manifest.bundleID = requireString(object, "bundleID");
    manifest.preparedPagesID = requireString(object, "preparedPagesID");
    manifest.draftRevision = requireString(object, "draftRevision");
    manifest.photoCount = requireInt64(object, "photoCount");
    manifest.pageCount = requireInt64(object, "pageCount");
    manifest.totalByteCount = requireInt64(object, "totalByteCount");
    manifest.manifestFingerprint = requireString(object, "manifestFingerprint");
    // An empty array decodes to an empty pages vector here; whether its size agrees with pageCount
    // is checked only by the validator.
    const nlohmann::json& pages = requireValue(object, "pages");
    if (!pages.is_array()) throw JSONDecodingError("\"pages\": expected an array");
    manifest.pages.reserve(pages.size());
    // Pages keep their JSON order, which need not follow pageIndex; the validator sorts its own
    // copy.
    for (const nlohmann::json& page : pages) manifest.pages.push_back(Page::decode(page));
    return manifest;
}

BridgeImageBundleManifest BridgeImageBundleManifest::decodeText(std::string_view json) { return decode(parse(json)); }

// pages uses vector's ==, which applies the Page operator element by element, so the same pages in
// a different order make two manifests unequal.
bool operator==(const BridgeImageBundleManifest& a, const BridgeImageBundleManifest& b) {
    return a.schemaVersion == b.schemaVersion && canonicallyEquals(a.bundleID, b.bundleID) &&
           canonicallyEquals(a.preparedPagesID, b.preparedPagesID) &&
           canonicallyEquals(a.draftRevision, b.draftRevision) && a.photoCount == b.photoCount &&
           a.pageCount == b.pageCount && a.totalByteCount == b.totalByteCount &&
           canonicallyEquals(a.manifestFingerprint, b.manifestFingerprint) && a.pages == b.pages;
}

} // namespace zephrin
