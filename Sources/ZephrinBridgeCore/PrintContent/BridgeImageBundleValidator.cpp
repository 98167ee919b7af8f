/*
 * Applies the image-bundle rules to a decoded manifest and the multipart page bodies received with
 * it. validatedPages is the full path. First validateManifest checks the manifest alone. Then each
 * page, in pageIndex order, is found by its part name, checked by validatePageData (size, then
 * fingerprint, then signature) and moved into a BridgeValidatedImagePage. Finally the summed body
 * sizes are compared with totalByteCount. validateHeaders and validateTotalByteCount are separate
 * checks that callers run themselves. Every check throws the first error it meets, and no state is
 * kept between calls.
 */
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleValidator.hpp"

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContentPlacement.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContract.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleFingerprint.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleOrientation.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundlePaperSize.hpp"
#include "ZephrinBridgeShared/Support/Fnv1a.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zephrin {
namespace {

using Error = BridgeImageBundleValidationError;
using Page = BridgeImageBundleManifest::Page;

// This compile-time check keeps the shared FNV-1a support identical to the contract's parameters.
static_assert(Fnv1a64::offsetBasis == BridgeImageBundleFingerprint::fnv1a64OffsetBasis &&
              Fnv1a64::prime == BridgeImageBundleFingerprint::fnv1a64Prime);

// pageIndex + 1; the largest index, which no valid manifest holds, keeps its value instead of overflowing.
std::int64_t pageNumber(const Page& page) {
    return page.pageIndex == std::numeric_limits<std::int64_t>::max() ? page.pageIndex : page.pageIndex + 1;
}

// Passes when the page's pixel aspect is within tolerance of its paper's aspect; throws paperAspectMismatch.
void validateAspect(const Page& page, std::string_view orientation) {
    // Pages placed inside the printable rect skip the whole check, including the positive-pixel
    // test.
    if (page.contentPlacement && *page.contentPlacement == BridgeImageBundleContentPlacement::imagePayloadInsidePrintableRect)
        return;
    const auto& table = BridgeImageBundlePaperSize::portraitAspectByPaperSize();
    const auto entry = table.find(page.paperSize);
    // A paper key outside the table, including one in another letter case, gets no aspect check,
    // and no other manifest rule rejects it.
    if (entry == table.end()) return;
    const auto mismatch = [&] {
        return Error::paperAspectMismatch(pageNumber(page), page.paperSize, page.pageOrientation, page.pixelWidth,
                                          page.pixelHeight);
    };
    // A zero or negative side counts as a mismatch before any division is done.
    if (page.pixelWidth < 1 || page.pixelHeight < 1) throw mismatch();
    // The table holds portrait width/height, and landscape inverts it; for example, fourBySix
    // expects 102/152 ≈ 0.671 in portrait and 152/102 ≈ 1.490 in landscape.
    const double expected = orientation == BridgeImageBundleOrientation::landscape ? 1.0 / entry->second : entry->second;
    const double actual = static_cast<double>(page.pixelWidth) / static_cast<double>(page.pixelHeight);
    // The error is relative to the expected aspect. On fourBySix, a 1200×1800 portrait page gives
    // 0.6667, which is about 0.0065 off and passes. A 1200×1600 page gives 0.75, about 0.118 off,
    // and throws.
    if (std::abs(actual - expected) / expected > BridgeImageBundleContract::aspectTolerance) throw mismatch();
}

// Checks one page's orientation word, its pixel shape and its paper aspect; throws the first failure.
void validatePageLayout(const Page& page) {
    // The lower-cased word drives the checks, while errors report pageOrientation exactly as sent,
    // for example "Landscape".
    const std::string orientation = lowercased(page.pageOrientation);
    const bool portrait = orientation == BridgeImageBundleOrientation::portrait;
    if (!portrait && orientation != BridgeImageBundleOrientation::landscape)
        throw Error::invalidPageOrientation(pageNumber(page), page.pageOrientation);
    // A square page fits neither orientation: 1000×1000 fails both comparisons and throws
    // orientationPixelMismatch.
    const bool fits = portrait ? page.pixelWidth < page.pixelHeight : page.pixelWidth > page.pixelHeight;
    if (!fits)
        throw Error::orientationPixelMismatch(pageNumber(page), page.pageOrientation, page.pixelWidth, page.pixelHeight);
    validateAspect(page, orientation);
}

// True when the body is exactly count bytes long (never for a negative count).
bool hasByteCount(std::string_view body, std::int64_t count) {
    // The sign test runs before the cast, so a negative count is rejected instead of being
    // compared as a large unsigned value.
    return count >= 0 && static_cast<std::uint64_t>(count) == body.size();
}

} // namespace

void BridgeImageBundleValidator::validateManifest(const BridgeImageBundleManifest& manifest) {
    if (!BridgeImageBundleContract::isSupportedSchemaVersion(manifest.schemaVersion))
        throw Error(Error::Code::unsupportedVersion);
    // The test for pageCount < 1 runs first, so a zero or negative count never reaches the
    // unsigned cast; a manifest with no pages fails here.
    if (manifest.pageCount < 1 || static_cast<std::uint64_t>(manifest.pageCount) != manifest.pages.size())
        throw Error(Error::Code::inconsistentPageCount);
    std::vector<std::int64_t> indices;
    indices.reserve(manifest.pages.size());
    for (const Page& page : manifest.pages) indices.push_back(page.pageIndex);
    // After sorting, the indices must be exactly 0..n-1. For example, {2,0,1} passes, {0,2,3}
    // fails at position 1, and {0,0,1} fails because its second 0 sits at position 1.
    std::sort(indices.begin(), indices.end());
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] != static_cast<std::int64_t>(i)) throw Error(Error::Code::nonContiguousPageOrder);
    // Only the declared total is tested here; the real bodies are summed in validatedPages.
    if (manifest.totalByteCount < 1) throw Error(Error::Code::emptyContent);
    // Layout runs last, so bundle-level failures win, and pages are checked in manifest order, not
    // pageIndex order.
    for (const Page& page : manifest.pages) validatePageLayout(page);
}

void BridgeImageBundleValidator::validatePageData(std::string_view body, const Page& page,
                                                  const FingerprintFunction& fingerprint) {
    // Size is checked before hashing, so a truncated body reports pageSizeMismatch; the signature
    // is checked only after both pass.
    if (!hasByteCount(body, page.byteCount)) throw Error::pageSizeMismatch(pageNumber(page));
    if (!fingerprintMatches(body, page.fingerprint, fingerprint)) throw Error::pageFingerprintMismatch(pageNumber(page));
    validateDocumentSignature(body, page);
}

void BridgeImageBundleValidator::validateHeaders(const std::optional<std::string>& bundleID,
                                                 const std::optional<std::string>& manifestFingerprint,
                                                 const BridgeImageBundleManifest& manifest) {
    // An absent header fails like a different one; the bundle identifier is checked first, so when
    // both headers are wrong only headerBundleMismatch is thrown.
    if (!bundleID || !canonicallyEquals(*bundleID, manifest.bundleID)) throw Error(Error::Code::headerBundleMismatch);
    if (!manifestFingerprint || !canonicallyEquals(*manifestFingerprint, manifest.manifestFingerprint))
        throw Error(Error::Code::headerFingerprintMismatch);
}

std::vector<BridgeValidatedImagePage> BridgeImageBundleValidator::validatedPages(
    const BridgeImageBundleManifest& manifest, std::map<std::string, std::string> pageBodiesByPartName,
    const FingerprintFunction& fingerprint) {
    validateManifest(manifest);
    // A copy is sorted, so the caller's manifest keeps its order.
    std::vector<Page> pages = manifest.pages;
    std::stable_sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.pageIndex < b.pageIndex; });
    std::vector<BridgeValidatedImagePage> validated;
    validated.reserve(pages.size());
    std::uint64_t total = 0;
    for (Page& page : pages) {
        // The lookup key comes from pageIndex, so index 2 looks up "page-2"; the manifest's
        // fileName plays no part.
        std::string partName = BridgeImageBundleContract::pagePartName(page.pageIndex);
        const auto body = pageBodiesByPartName.find(partName);
        if (body == pageBodiesByPartName.end()) throw Error::missingPage(pageNumber(page));
        validatePageData(body->second, page, fingerprint);
        // Each body already equals its page's byteCount, so this sum also tests the byteCounts
        // against the declared total.
        total += body->second.size();
        // Page indices are distinct, so no other page needs this body again.
        validated.push_back(BridgeValidatedImagePage(std::move(page), std::move(partName), std::move(body->second)));
    }
    // validateManifest has already required totalByteCount ≥ 1, so the cast to unsigned cannot
    // wrap.
    if (total != static_cast<std::uint64_t>(manifest.totalByteCount)) throw Error(Error::Code::totalSizeMismatch);
    return validated;
}

void BridgeImageBundleValidator::validateTotalByteCount(std::int64_t totalByteCount,
                                                        const BridgeImageBundleManifest& manifest) {
    if (totalByteCount != manifest.totalByteCount) throw Error(Error::Code::totalSizeMismatch);
}

void BridgeImageBundleValidator::validateDocumentSignature(std::string_view body, const Page& page) {
    std::string_view signature;
    // Format texts are matched exactly, so "image/JPEG" or "application/PDF" reach the error
    // branch.
    if (!page.documentFormat || *page.documentFormat == "image/jpeg")
        signature = BridgeImageBundleContract::jpegStartOfImageSignature;
    else if (*page.documentFormat == "application/pdf")
        signature = BridgeImageBundleContract::pdfSignature;
    else
        throw Error::invalidJPEG(pageNumber(page));
    // Only the leading bytes are compared, so an empty body always fails. A PDF body that fails is
    // also reported as invalidJPEG.
    if (!body.starts_with(signature)) throw Error::invalidJPEG(pageNumber(page));
}

bool BridgeImageBundleValidator::fingerprintMatches(std::string_view body, std::string_view expected,
                                                    const FingerprintFunction& legacyFingerprint) {
    // The prefix picks the algorithm: "sha256:" uses the built-in digest, and any other text,
    // including the 16-digit FNV-1a form, goes to the caller's function.
    if (expected.starts_with(BridgeImageBundleFingerprint::sha256Prefix))
        return canonicallyEquals(sha256Fingerprint(body), expected);
    return canonicallyEquals(legacyFingerprint(body), expected);
}

std::string BridgeImageBundleValidator::sha256Fingerprint(std::string_view bytes) {
    // The result includes the prefix, so it compares directly with a manifest fingerprint.
    return std::string(BridgeImageBundleFingerprint::sha256Prefix) + sha256Hex(bytes);
}

// It has the FingerprintFunction signature, so it can be passed as the legacy function.
std::string BridgeImageBundleValidator::fnv1aFingerprint(std::string_view bytes) { return fnv1a64Hex(bytes); }

std::string BridgeImageBundleValidator::resolvedDocumentFormat(const Page& page) {
    return page.documentFormat.value_or("image/jpeg");
}

} // namespace zephrin
