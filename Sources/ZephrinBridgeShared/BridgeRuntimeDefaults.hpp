// The deployment settings that all four programs read once from the resource file
// "bridge-runtime-defaults.json" in the shared resource bundle. Immutable once loaded; the shared
// instance is safe to read from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct BridgeRuntimeDefaults {
    static constexpr std::string_view bundleName = "ZephrinDodIzozud_ZephrinBridgeShared.bundle";
    static constexpr std::string_view resourceName = "bridge-runtime-defaults";
    static constexpr std::string_view resourceExtension = "json";

    std::int64_t schemaVersion = 0;
    std::string serviceLabel;
    std::string menuLabel;
    std::string version;
    std::uint16_t defaultPort = 0;
    std::string healthPath;
    std::string guideURL;
    std::int64_t maxVisiblePrinters = 0;
    std::int64_t maxRequestBodyBytes = 0;
    std::int64_t localHTTPServerRequestTimeoutMilliseconds = 0;
    std::int64_t maxCopiesPerJob = 0;
    std::string bonjourServiceType;

    // The process-wide defaults, loaded on first read; a failure ends the program (exitForResourceError).
    static const BridgeRuntimeDefaults& shared();
    // Finds and decodes the file over this program's candidate directories; throws BridgeResourceError.
    static BridgeRuntimeDefaults load();
    // Decodes the first file that exists among candidates; later candidates are never consulted, even
    // when that file fails. Throws BridgeResourceError naming the file and the cause.
    static BridgeRuntimeDefaults load(const std::vector<std::filesystem::path>& candidates);
    // Decodes JSON text; throws JSONDecodingError on a missing, null, mistyped or out-of-range key.
    static BridgeRuntimeDefaults decode(std::string_view json);

    // "http://127.0.0.1:<defaultPort><healthPath>"; throws BridgeResourceError when that is no valid address.
    std::string defaultHealthURL() const;

    friend bool operator==(const BridgeRuntimeDefaults&, const BridgeRuntimeDefaults&) = default;
};

// True when text parses as an absolute or relative URL: non-empty, only characters allowed in a URI
// (or percent escapes), and a well-formed scheme where one is given.
bool isValidURL(std::string_view text);

} // namespace zephrin
