// The rules every image bundle must pass before the bridge accepts it (manifest, page bodies,
// completeness, request headers) and the two page fingerprint forms. Each rule stops at the first
// failure and throws that one BridgeImageBundleValidationError. Stateless; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleManifest.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleValidationError.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeValidatedImagePage.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct BridgeImageBundleValidator {
    // Computes the fingerprint of a page body whose expected fingerprint lacks the "sha256:" prefix.
    using FingerprintFunction = std::function<std::string(std::string_view bytes)>;

    // Checks version, page count, page order, content size and each page's orientation and aspect;
    // throws the first failure.
    static void validateManifest(const BridgeImageBundleManifest& manifest);

    // Checks one body's size, fingerprint and file signature against its page; throws the first failure.
    static void validatePageData(std::string_view body, const BridgeImageBundleManifest::Page& page,
                                 const FingerprintFunction& fingerprint);

    // Checks the bundle-identifier and manifest-fingerprint request headers against the manifest;
    // throws headerBundleMismatch or headerFingerprintMismatch.
    static void validateHeaders(const std::optional<std::string>& bundleID,
                                const std::optional<std::string>& manifestFingerprint,
                                const BridgeImageBundleManifest& manifest);

    // Runs the whole bundle: the manifest rules, then every page in pageIndex order against its body
    // in pageBodiesByPartName, then the total size. Returns the pages in pageIndex order; throws the
    // first failure. Parts that no page names are ignored. The bodies move into the returned pages,
    // so pass the map as an rvalue to avoid copying them.
    static std::vector<BridgeValidatedImagePage> validatedPages(const BridgeImageBundleManifest& manifest,
                                                                std::map<std::string, std::string> pageBodiesByPartName,
                                                                const FingerprintFunction& fingerprint);

    // Throws totalSizeMismatch unless totalByteCount equals the manifest's.
    static void validateTotalByteCount(std::int64_t totalByteCount, const BridgeImageBundleManifest& manifest);

    // Throws invalidJPEG unless the body begins with the signature of the page's document format
    // (JPEG when absent or "image/jpeg", PDF for "application/pdf"; any other format fails).
    static void validateDocumentSignature(std::string_view body, const BridgeImageBundleManifest::Page& page);

    // True when the body matches expected: as a SHA-256 fingerprint when expected begins with
    // "sha256:", else through the given function. Whole texts compared, letter case included.
    static bool fingerprintMatches(std::string_view body, std::string_view expected,
                                   const FingerprintFunction& legacyFingerprint);

    // "sha256:" and the SHA-256 digest of bytes in 64 lower-case hexadecimal digits.
    static std::string sha256Fingerprint(std::string_view bytes);

    // The 64-bit FNV-1a hash of bytes as 16 lower-case hexadecimal digits, zero-padded.
    static std::string fnv1aFingerprint(std::string_view bytes);

    // The page's document format, "image/jpeg" when it has none.
    static std::string resolvedDocumentFormat(const BridgeImageBundleManifest::Page& page);
};

} // namespace zephrin
