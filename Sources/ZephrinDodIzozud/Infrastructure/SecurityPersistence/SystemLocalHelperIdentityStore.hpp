// The bridge's persistent helper identifier ("zrhelper-" and a lower-case UUID), kept as one line in
// the file "local-helper-id.v1" of the service's "Identity" folder (folder 0700, file 0600), so the
// identifier stays the same across starts. Holds no state; used once, at start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/Support/SecureRandom.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

namespace zephrin {

class SystemLocalHelperIdentityStore {
public:
    static constexpr std::string_view allowedScalars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
    static constexpr std::string_view identifierPrefix = "zrhelper-";
    static constexpr std::size_t maximumIdentifierLength = 96;

    // A store of the file at fileURL; a failed read is reported to support; random makes new identifiers.
    explicit SystemLocalHelperIdentityStore(std::filesystem::path fileURL,
                                            InfrastructureSupport support = InfrastructureSupport::noop(),
                                            RandomSource random = systemRandomSource());

    // "Identity/local-helper-id.v1" inside the service's data folder.
    static std::filesystem::path defaultFileURL(const ServiceDirectories& directories);

    // The stored identifier, or a new one that is saved first. A file that cannot be read, or does not
    // hold one complete identifier line (empty, garbage, cut short before its line feed), is set
    // aside as "<name>.unreadable" and replaced, with one fileReadFailed event naming it. Throws
    // AtomicFileError when the new identifier cannot be saved and what the random source throws when
    // none can be made.
    std::string loadOrCreateHelperID() const;

private:
    // text trimmed at both ends when it is a valid identifier; none otherwise.
    static std::optional<std::string> normalizedHelperID(std::string_view text);
    // The identifier of a file's text: valid, and followed by the line feed that every save ends
    // with, so a file cut short is never taken for an identity. None otherwise.
    static std::optional<std::string> storedHelperID(std::string_view text);
    // Moves the unusable file aside and records why (reason).
    void setAsideUnusable(const std::string& reason) const;
    // Writes identifier and a line feed to the file. Throws pairingStoreUnavailable for an invalid
    // identifier (nothing written) and AtomicFileError when the file system refuses.
    void saveHelperID(const std::string& identifier) const;

    std::filesystem::path fileURL_;
    InfrastructureSupport support_;
    RandomSource random_;
};

} // namespace zephrin
