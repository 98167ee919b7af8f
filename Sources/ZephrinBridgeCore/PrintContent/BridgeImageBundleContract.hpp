// The constants of the image-bundle contract shared by the phone and the bridge, and the naming of
// page parts and stored page files. Constants and pure functions only; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zephrin::BridgeImageBundleContract {

// Manifest layouts the bridge accepts.
inline constexpr std::array<std::int64_t, 2> supportedSchemaVersions{1, 2};
// The current manifest layout.
inline constexpr std::int64_t supportedSchemaVersion = 2;
inline constexpr std::string_view pagePartNamePrefix = "page-";
inline constexpr std::string_view jpegFileExtension = "jpg";
// Largest relative difference between a page's pixel aspect and its paper's aspect.
inline constexpr double aspectTolerance = 0.02;
// First bytes of every JPEG page body (start of image).
inline constexpr std::string_view jpegStartOfImageSignature{"\xFF\xD8", 2};
// First bytes of every PDF page body.
inline constexpr std::string_view pdfSignature = "%PDF-";

// True when the manifest layout version is one the bridge accepts.
constexpr bool isSupportedSchemaVersion(std::int64_t version) {
    for (const std::int64_t supported : supportedSchemaVersions)
        if (supported == version) return true;
    return false;
}

// "page-" and n in decimal: the multipart part that carries the body of the page with index n.
std::string pagePartName(std::int64_t n);

// "page-", n in decimal, ".jpg".
std::string pageFileName(std::int64_t n);

// "page-", n in decimal, "." and "pdf" when documentFormat is exactly "application/pdf", else "jpg".
std::string pageFileName(std::int64_t n, std::string_view documentFormat);

} // namespace zephrin::BridgeImageBundleContract
