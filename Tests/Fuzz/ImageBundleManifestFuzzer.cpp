// Feeds a text to the image-bundle manifest decoder and, when it decodes, to the bundle validator:
// the manifest rules, then every page against a body cut from the same input. Each may refuse only
// with its documented errors.
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContract.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleManifest.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleValidationError.hpp"
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleValidator.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

using namespace zephrin;

// The input is the manifest, optionally followed by a NUL and the bytes every page body is cut from.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t separator = input.find('\0');
    const std::string_view manifestText = input.substr(0, separator);
    const std::string_view bodies = separator == std::string_view::npos ? std::string_view() : input.substr(separator + 1);

    std::optional<BridgeImageBundleManifest> manifest;
    try {
        manifest = BridgeImageBundleManifest::decodeText(manifestText);
    } catch (const JSONDecodingError&) {
        return 0;
    }
    try {
        BridgeImageBundleValidator::validateHeaders(manifest->bundleID, manifest->manifestFingerprint, *manifest);
    } catch (const BridgeImageBundleValidationError&) {
    }
    std::map<std::string, std::string> pageBodies;
    std::size_t offset = 0;
    for (const BridgeImageBundleManifest::Page& page : manifest->pages) {
        const std::size_t length = std::min<std::size_t>(bodies.size() - offset, page.byteCount > 0 ? static_cast<std::size_t>(page.byteCount) : 0);
        pageBodies[BridgeImageBundleContract::pagePartName(page.pageIndex)] = std::string(bodies.substr(offset, length));
        offset += length;
    }
    try {
        BridgeImageBundleValidator::validatedPages(*manifest, std::move(pageBodies), BridgeImageBundleValidator::fnv1aFingerprint);
    } catch (const BridgeImageBundleValidationError&) {
    }
    return 0;
}
