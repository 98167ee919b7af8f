// The manifest of an image bundle as the phone describes it: the bundle's identity, its counts and
// one entry per page. The bridge only decodes manifests; their rules are BridgeImageBundleValidator.
// A plain value; safe to copy and share.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct BridgeImageBundleManifest {
    struct Page {
        std::string id;
        // Position of the page, counted from 0; page numbers in messages are pageIndex + 1.
        std::int64_t pageIndex = 0;
        std::vector<std::string> assetIDs;
        std::string fileName;
        std::string paperSize;
        // "portrait" or "landscape" in any letter case.
        std::string pageOrientation;
        std::int64_t pixelWidth = 0;
        std::int64_t pixelHeight = 0;
        std::optional<std::string> contentPlacement;
        std::int64_t byteCount = 0;
        // "sha256:" and 64 lower-case hexadecimal digits, or the 16-digit FNV-1a form.
        std::string fingerprint;
        // Media type of the body; absent means "image/jpeg".
        std::optional<std::string> documentFormat;

        // Decodes one page object; throws JSONDecodingError on a missing, null or mistyped required key.
        static Page decode(const nlohmann::json& object);

        // Every field equal; canonically equivalent texts are equal.
        friend bool operator==(const Page& a, const Page& b);
    };

    std::int64_t schemaVersion = 0;
    std::string bundleID;
    std::string preparedPagesID;
    std::string draftRevision;
    std::int64_t photoCount = 0;
    std::int64_t pageCount = 0;
    std::int64_t totalByteCount = 0;
    std::string manifestFingerprint;
    std::vector<Page> pages;

    // Decodes a manifest object; throws JSONDecodingError on a missing, null or mistyped key.
    static BridgeImageBundleManifest decode(const nlohmann::json& object);
    // Decodes manifest JSON text; throws JSONDecodingError for invalid JSON or a bad key.
    static BridgeImageBundleManifest decodeText(std::string_view json);

    // Every field equal, pages element by element in order; canonically equivalent texts are equal.
    friend bool operator==(const BridgeImageBundleManifest& a, const BridgeImageBundleManifest& b);
};

} // namespace zephrin
