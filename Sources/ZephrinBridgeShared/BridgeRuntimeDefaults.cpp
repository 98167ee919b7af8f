/*
 * Loads and checks the programs' deployment settings from their JSON resource file. decode reads
 * each required key and rejects a malformed guide address, load finds the file through the shared
 * locator with decodeFirstResource, and shared keeps the first successful load in a function-local
 * static, whose initialization C++ runs once even under concurrent first calls. isValidURL is the
 * address check used both when decoding and for the derived health address.
 */
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"

#include "ZephrinBridgeShared/BridgeResourceError.hpp"
#include "ZephrinBridgeShared/BridgeResourceLocator.hpp"
#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <cctype>
#include <cstring>
#include <limits>

namespace zephrin {
namespace fs = std::filesystem;
using namespace json_decoding;

namespace {

std::string fileName() {
    return std::string(BridgeRuntimeDefaults::resourceName) + "." + std::string(BridgeRuntimeDefaults::resourceExtension);
}


bool isURICharacter(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    // strchr also matches the string's terminating NUL, so the explicit c != '\0' keeps a NUL byte
    // from passing as allowed.
    return std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr && c != '\0';
}

} // namespace

bool isValidURL(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // A percent needs two hex digits after it: for "%2" at the end, i + 2 equals the size
            // and the text is rejected; "%20" passes and skips both digits.
            if (i + 2 >= text.size() || hexDigitValue(text[i + 1]) < 0 || hexDigitValue(text[i + 2]) < 0) return false;
            i += 2;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) continue;  // non-ASCII text is percent-encoded by URL parsers
        if (!isURICharacter(c)) return false;
    }
    const std::size_t colon = text.find(':');
    const std::size_t slash = text.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        const std::string_view scheme = text.substr(0, colon);
        if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
        for (const char c : scheme)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

BridgeRuntimeDefaults BridgeRuntimeDefaults::decode(std::string_view json) {
    const JSON root = parse(json);
    requireObject(root, "bridge runtime defaults");
    BridgeRuntimeDefaults d;
    d.schemaVersion = requireInt64(root, "schemaVersion");
    d.serviceLabel = requireString(root, "serviceLabel");
    d.menuLabel = requireString(root, "menuLabel");
    d.version = requireString(root, "version");
    // The range check makes the narrowing cast to 16 bits lossless.
    d.defaultPort = static_cast<std::uint16_t>(asIntegerInRange(requireValue(root, "defaultPort"), "defaultPort", 0, 65535));
    d.healthPath = requireString(root, "healthPath");
    d.guideURL = requireString(root, "guideURL");
    if (!isValidURL(d.guideURL)) throw JSONDecodingError("\"guideURL\": not a valid address");
    d.maxVisiblePrinters = requireInt64(root, "maxVisiblePrinters");
    d.maxRequestBodyBytes = requireInt64(root, "maxRequestBodyBytes");
    d.localHTTPServerRequestTimeoutMilliseconds = requireInt64(root, "localHTTPServerRequestTimeoutMilliseconds");
    d.maxCopiesPerJob = requireInt64(root, "maxCopiesPerJob");
    d.bonjourServiceType = requireString(root, "bonjourServiceType");
    return d;
}

BridgeRuntimeDefaults BridgeRuntimeDefaults::load(const std::vector<fs::path>& candidates) {
    return decodeFirstResource(candidates, fileName(), decode);
}

BridgeRuntimeDefaults BridgeRuntimeDefaults::load() {
    // __FILE__ is this source file's path, so the "Resources" folder beside it is the last
    // candidate, after the installed folders.
    return load(BridgeResourceLocator::candidateDirectories(bundleName, __FILE__, ResourceSearchContext::current()));
}

const BridgeRuntimeDefaults& BridgeRuntimeDefaults::shared() {
    // A failed load never returns, since loadOrExit ends the process, so instance is never left
    // without a value.
    static const BridgeRuntimeDefaults instance = loadOrExit([] { return load(); });
    return instance;
}

std::string BridgeRuntimeDefaults::defaultHealthURL() const {
    std::string url = "http://127.0.0.1:" + std::to_string(defaultPort) + healthPath;
    if (!isValidURL(url))
        throw BridgeResourceError(BridgeResourceError::Code::invalid, fileName(), "the health address \"" + url + "\" is not valid");
    return url;
}

} // namespace zephrin
