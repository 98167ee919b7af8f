/*
 * Loads the helper identifier from its file, or makes and saves a new one. loadOrCreateHelperID
 * accepts the file's text only through storedHelperID, which needs a valid identifier followed by
 * a line feed. Otherwise the file is set aside with one event. A fresh identifier is then
 * generated and written atomically by saveHelperID, which validates it again with
 * normalizedHelperID.
 */
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemLocalHelperIdentityStore.hpp"

#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/UUID.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/UnreadableFile.hpp"

#include <algorithm>
#include <map>
#include <system_error>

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
    // Trimming comes before the checks, so surrounding white space and line breaks are accepted
    // and dropped. The cap of 96 applies to the trimmed text.
    std::string identifier = trimmingWhitespaceAndNewlines(text);
    // Bytes outside the allowed ASCII set also turn away text that is not valid UTF-8.
    const bool valid = !identifier.empty() && identifier.size() <= maximumIdentifierLength &&
                       identifier.starts_with(identifierPrefix) &&
                       std::all_of(identifier.begin(), identifier.end(),
                                   [](char c) { return allowedScalars.find(c) != std::string_view::npos; });
    if (!valid) return std::nullopt;
    return identifier;
}

std::optional<std::string> SystemLocalHelperIdentityStore::storedHelperID(std::string_view text) {
    // After the last non-blank byte there must be a line feed. "zrhelper-x\n" passes, while
    // "zrhelper-x", a write cut short, does not. An all-blank file gives npos and is turned away.
    const std::size_t last = text.find_last_not_of(" \t\r\n\v\f");
    if (last == std::string_view::npos || text.find('\n', last) == std::string_view::npos) return std::nullopt;
    return normalizedHelperID(text);
}

void SystemLocalHelperIdentityStore::setAsideUnusable(const std::string& reason) const {
    std::map<std::string, std::string> fields{{"path", LogLineText::fileName(fileURL_)}, {"reason", reason}};
    // Not moved, the file is still replaced whole by the save that follows.
    const int failure = UnreadableFile::setAside(fileURL_);
    // A non-zero result is reported as an error number through generic_category.
    if (failure != 0) fields.emplace("setAside", "failed: " + std::generic_category().message(failure));
    else fields.emplace("setAside", UnreadableFile::asidePath(fileURL_).filename().string());
    support_.record(InfrastructureEventName::fileReadFailed, InfrastructureEventCategory::file, InfrastructureEventSeverity::warning, fields);
}

std::string SystemLocalHelperIdentityStore::loadOrCreateHelperID() const {
    try {
        if (const auto contents = readFileIfPresent(fileURL_)) {
            // A present but unusable file falls through to creation with one event. An absent file
            // goes straight to creation without any event.
            if (auto identifier = storedHelperID(*contents)) return *identifier;
            setAsideUnusable(contents->empty() ? "empty file" : "not one complete identifier line");
        }
    } catch (const AtomicFileError& error) {
        // A read error is treated like a bad file: it is set aside and replaced, so start-up
        // continues with a new identifier.
        setAsideUnusable(std::generic_category().message(error.errorNumber()));
    }
    // The prefix plus a lower-case UUID uses only characters in allowedScalars. With the usual
    // 36-character UUID text it is 45 characters long, so saveHelperID accepts it.
    std::string identifier = std::string(identifierPrefix) + UUID::random(random_).lowercaseString();
    // The identifier is saved before it is returned, so the next start reads the same one. A save
    // failure throws, and no identifier is returned.
    saveHelperID(identifier);
    return identifier;
}

void SystemLocalHelperIdentityStore::saveHelperID(const std::string& identifier) const {
    const auto normalized = normalizedHelperID(identifier);
    if (!normalized) throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    createDirectoryWithMode(fileURL_.parent_path(), folderMode);
    // The trailing line feed is what storedHelperID requires on the next read.
    writeFileAtomically(fileURL_, *normalized + "\n", fileMode);
}

} // namespace zephrin
