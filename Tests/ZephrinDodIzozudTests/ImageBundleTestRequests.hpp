// Image-bundle requests for tests: page bodies, a manifest describing them and the multipart body and
// headers the phone sends. Header-only; plain values.
#pragma once

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleValidator.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationRequestEnvelope.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace zephrin::testing {

// Puts four fixed bytes before text, so jpegPage("ab") is 6 bytes long.
inline std::string jpegPage(const std::string& text) { return std::string("\xFF\xD8\xFF\xE0", 4) + text; }

struct ImageBundleRequest {
    std::string boundary = "zephrin-boundary-42";
    std::vector<std::string> pages;   // bodies, page index order
    std::string documentFormat;       // per page; empty for none
    nlohmann::json manifest;

    // The manifest is built from the bodies themselves, so its sizes and fingerprints match what
    // body() sends. With no format given, documentFormat is empty, which leaves the key out of
    // each page and leaves the header out as well.
    explicit ImageBundleRequest(std::vector<std::string> bodies, std::string format = "") : pages(std::move(bodies)), documentFormat(std::move(format)) {
        std::int64_t total = 0;
        nlohmann::json pageObjects = nlohmann::json::array();
        for (std::size_t index = 0; index < pages.size(); ++index) {
            // The page ID, asset and file name all come from the index, so page 1 is "p1", "a1",
            // "p1.jpg". The fingerprint uses the validator's own function.
            nlohmann::json page = {{"id", "p" + std::to_string(index)},
                                   {"pageIndex", index},
                                   {"assetIDs", {"a" + std::to_string(index)}},
                                   {"fileName", "p" + std::to_string(index) + ".jpg"},
                                   {"paperSize", "fourBySix"},
                                   {"pageOrientation", "portrait"},
                                   {"pixelWidth", 1200},
                                   {"pixelHeight", 1800},
                                   {"byteCount", pages[index].size()},
                                   {"fingerprint", BridgeImageBundleValidator::sha256Fingerprint(pages[index])}};
            if (!documentFormat.empty()) page["documentFormat"] = documentFormat;
            pageObjects.push_back(page);
            // With pages of 5 and 7 bytes, totalByteCount is 12 and both photoCount and pageCount
            // are 2.
            total += static_cast<std::int64_t>(pages[index].size());
        }
        // bundleID and manifestFingerprint are fixed strings that headers() repeats word for word,
        // so the two agree whatever the pages are.
        manifest = {{"schemaVersion", 2},       {"bundleID", "bundle-7"},        {"preparedPagesID", "prepared-7"},
                    {"draftRevision", "r1"},    {"photoCount", pages.size()},    {"pageCount", pages.size()},
                    {"totalByteCount", total}, {"manifestFingerprint", "sha256:manifest"}, {"pages", pageObjects}};
    }

    // One part with a content-disposition naming it.
    std::string part(const std::string& name, const std::string& body) const {
        // Each part starts with the boundary, then the headers and a blank CRLF line, and the body
        // ends with a CRLF before the next delimiter.
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
               body + "\r\n";
    }

    // The manifest part, then each page as page-<index>, then the closing delimiter.
    std::string body() const {
        std::string text = part("manifest", manifest.dump());
        for (std::size_t index = 0; index < pages.size(); ++index) text += part("page-" + std::to_string(index), pages[index]);
        // The closing delimiter is the boundary with a trailing "--", which ends the multipart
        // body.
        return text + "--" + boundary + "--\r\n";
    }

    std::map<std::string, std::string> headers() const {
        // The queue is fixed at "Office". Callers that need another queue overwrite that header,
        // as the scheduler road does.
        std::map<std::string, std::string> headers{{"content-type", "multipart/form-data; boundary=" + boundary},
                                                   {"x-zephrin-bridge-token", "token"},
                                                   {"x-zephrin-queue", "Office"},
                                                   {"x-zephrin-bundle-id", "bundle-7"},
                                                   {"x-zephrin-manifest-fingerprint", "sha256:manifest"}};
        if (!documentFormat.empty()) headers["x-zephrin-document-format"] = documentFormat;
        return headers;
    }

    PrintApplicationRequestEnvelope envelope() const { return {headers(), HTTPBody(body())}; }
};

} // namespace zephrin::testing
