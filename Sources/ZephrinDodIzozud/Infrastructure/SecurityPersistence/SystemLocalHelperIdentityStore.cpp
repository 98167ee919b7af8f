#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemLocalHelperIdentityStore.hpp"

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"

#include <algorithm>

namespace zephrin {

namespace {
constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;
} // namespace

SystemLocalHelperIdentityStore::SystemLocalHelperIdentityStore(std::filesystem::path fileURL, InfrastructureSupport support,
                                                               RandomSource random)
    : fileURL_(std::move(fileURL)), support_(std::move(support)), random_(std::move(random)) {}

std::filesystem::path SystemLocalHelperIdentityStore::defaultFileURL(const ServiceDirectories& directories) {
    return directories.dataDirectory / "Identity" / "local-helper-id.v1";
}

std::optional<std::string> SystemLocalHelperIdentityStore::normalizedHelperID(std::string_view text) {
    std::string identifier = trimmingWhitespaceAndNewlines(text);
    // Bytes outside the allowed ASCII set also turn away text that is not valid UTF-8.
    const bool valid = !identifier.empty() && identifier.size() <= maximumIdentifierLength &&
                       identifier.starts_with(identifierPrefix) &&
                       std::all_of(identifier.begin(), identifier.end(),
                                   [](char c) { return allowedScalars.find(c) != std::string_view::npos; });
    if (!valid) return std::nullopt;
    return identifier;
}

std::string SystemLocalHelperIdentityStore::loadOrCreateHelperID() const {
    try {
        if (const auto contents = readFileIfPresent(fileURL_))
            if (auto identifier = normalizedHelperID(*contents)) return *identifier;
    } catch (const AtomicFileError& error) {
        support_.record(InfrastructureEventName::fileReadFailed, InfrastructureEventCategory::file,
                        InfrastructureEventSeverity::warning, {{"path", fileURL_.string()}, {"reason", error.what()}});
    }
    std::string identifier = std::string(identifierPrefix) + UUID::random(random_).lowercaseString();
    saveHelperID(identifier);
    return identifier;
}

void SystemLocalHelperIdentityStore::saveHelperID(const std::string& identifier) const {
    const auto normalized = normalizedHelperID(identifier);
    if (!normalized) throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    createDirectoryWithMode(fileURL_.parent_path(), folderMode);
    writeFileAtomically(fileURL_, *normalized + "\n", fileMode);
}

} // namespace zephrin
