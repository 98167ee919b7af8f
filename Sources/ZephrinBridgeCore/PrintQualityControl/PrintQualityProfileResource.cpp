/*
 * Locates a profile's JSON file inside a bundle folder and reads it. A missing file is reported
 * with its own error, apart from one that cannot be read.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResource.hpp"

#include "ZephrinBridgeShared/BridgeResourceError.hpp"

#include <system_error>

namespace zephrin {
namespace fs = std::filesystem;

namespace {

// "<name>.json".
std::string fileName(PrintQualityProfileResource resource) { return std::string(rawValue(resource)) + ".json"; }

// True when anything exists at path; false also when the file system cannot tell.
bool existsAt(const fs::path& path) {
    // The error_code overload keeps fs::exists from throwing; a permission or I/O error reads as
    // absent, so the next path is tried.
    std::error_code error;
    return fs::exists(path, error);
}

} // namespace

std::string missingDescription(PrintQualityProfileResource resource) {
    return "Missing PrintQualityProfiles/" + fileName(resource);
}

std::string BundlePrintQualityProfileResourceProvider::data(PrintQualityProfileResource resource) const {
    const std::string name = fileName(resource);
    // The subfolder copy wins when both exist; for ticketStrategies,
    // bundle/PrintQualityProfiles/ticket-strategies.json is tried before
    // bundle/ticket-strategies.json.
    for (const fs::path& path : {bundle / subfolder / name, bundle / name})
        if (existsAt(path)) return readResourceFile(path);
    // Reached only when neither path exists.
    throw PrintQualityProfileResourceError(PrintQualityProfileResourceError::Code::missing, missingDescription(resource));
}

} // namespace zephrin
